// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The album listing job: offers an input (or each line of a list file) to the
// installed site scripts in catalogue order; the first that recognises it lists
// its albums.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rivadov {

class Settings;
struct JournalRun;

class Engine;

// What the window's input boxes hold when a listing starts.
struct ListingRequest {
  std::string input;         // an address, an account, or the path of a list file
  std::string params;        // the free parameter text
  std::string maxAlbumText;  // the album limit box; its leading whole number counts
  // When set, the input is offered to this script alone (script folder + name +
  // ".txt", in the catalogue or not), and the catalogue's order stays: a script
  // author's run, or a script's test.
  std::string onlyScript{};
};

// Checks the request and starts the listing worker. False (with the
// "invalid_input" box) when the input is empty, and (with a box, balloon and
// status line naming the file) when it names a list file that is missing or
// cannot be read; nothing starts then.
bool BeginAlbumListing(Engine& engine, const ListingRequest& request);

// The worker's body: the start report, then one walk, or for a list file one walk
// (and download) per line. Runs on the calling thread.
void RunListingJob(Engine& engine, const std::string& onlyScript = {});

// One walk over the catalogue for `input`; with genericOnly only the generic
// script "all" is tried (the page grab); with onlyScript only that script.
void ListAlbums(Engine& engine, const std::string& input, bool genericOnly, const std::string& onlyScript = {});

// The page grab of the login page: starts its worker, which sends the grab's
// start notice, asks the browser for the shown page's address, lists it with
// the generic script "all" only, runs the download job on what it reported,
// and sends the grab's end notice, whatever happened in between.
void BeginPageGrab(Engine& engine);
// The grab's body, on the calling worker thread.
void RunPageGrab(Engine& engine);

// The user stops the job (Ctrl-C): the download stops after the current picture
// as with the stop button; a listing walk, and a list file's loop, stop too, and
// a listing's script is interrupted.
void StopJob(Engine& engine);

// The settings that shape what a run writes (its picture folder, naming,
// export, filters, transfers): the run journal keeps them with each run, and a
// run that goes on after a stop takes them from there.
inline constexpr int kRunShapingKeyCount = 14;
extern const char* const kRunShapingKeys[kRunShapingKeyCount];
// Beside them the journal keeps the date filters' cut-offs of the run.
inline constexpr char kAlbumCutoffKey[] = "albumcutoff";
inline constexpr char kPictureCutoffKey[] = "picturecutoff";
// And the albums the run was asked to download ("2,4,5"; the command line's
// --albums), so that a run cut off while it listed keeps that choice.
inline constexpr char kAlbumChoiceKey[] = "albumchoice";
// And the encoding of the script that listed the run ("utf-8" or "gbk"): the
// same album listed by a script in another encoding gives other addresses.
inline constexpr char kScriptEncodingKey[] = "encoding";
// Whether two runs listed alike, so that what one listed of an album can be
// set against what the other did: the same script in the same encoding, the
// same parameters and the same filters (dates in force, sizes).
bool SameListingShape(const JournalRun& a, const JournalRun& b);
// Whether a setting of a run is one of the run's own (the cut-offs, the
// album choice) rather than a user setting a resumed run takes over.
bool IsRunOwnKey(const std::string& key);

// A setting a run taken up again took over: its key, the value it had before
// and the run's.
struct TakenSetting {
  std::string key, before, run;
};
// Takes the settings a run kept over for this run only (Save keeps writing
// the stored values), so that it goes on with the folder, naming and filters
// it began with: exactly the keys of kRunShapingKeys, any other key the run
// holds is left alone. A value the settings refuse (a journal from another
// version, or edited) takes nothing: what was taken is given back and the
// reason is returned, for the caller to refuse the run with.
// `taken` receives what was taken, for the caller to give back later.
std::optional<std::string> TakeRunSettings(Settings& config, const std::map<std::string, std::string>& settings,
                                           std::vector<TakenSetting>* taken);
// Gives back what TakeRunSettings took, where the setting still has the run's value.
void GiveBackRunSettings(Settings& config, std::vector<TakenSetting>& taken);

// The input the guide script answers, the same in every language (the script
// matches these words).
extern const char kGuideInput[];
// The guide's word in the chosen language (the pack's "guide_input"), which
// the window puts in the input box; the script's own input without a pack.
std::string GuideWord(const Engine& engine);
// The input the site scripts receive for what the person typed: the guide's
// input for the guide's word of the chosen language (any letter case), else
// the input itself.
std::string ScriptInputFor(const Engine& engine, const std::string& input);

// Whether an input names a local list file: a drive colon ("C:\list.txt"), or on
// POSIX a path starting with "/" or "~/".
bool IsBatchInput(const std::string& input);
// The file-system form of a list file input ("~/" is the home folder).
std::string BatchFilePath(const std::string& input);
// The list file's lines: trimmed, cut at a NUL, longer than 4 characters. The
// file is read as GBK unless it is well-formed UTF-8 (a byte order
// mark may lead) or UTF-16 with its byte order mark.
std::vector<std::string> ReadBatchLines(const std::string& input);

}  // namespace rivadov
