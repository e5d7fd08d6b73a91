// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a running program holds below its engine: the program folder, the
// settings record, the product record, the language packs, the log, the
// children it started and the box its front end shows. The engine is built on
// it (engine/engine.h); the script host and the network routines take it, so
// that they reach the log, the texts and the box of their own engine.
//
// Nothing here is process-wide: two contexts in one process (as the tests make
// them) share no file, record or pack.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/app_info.h"
#include "core/language_packs.h"
#include "core/log.h"
#include "core/text_format.h"
#include "platform/environment.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/web_client.h"

namespace rivadov {

struct AppOptions {
  // The program folder (ending with the separator): the log, script/,
  // lang/, help/, the download history.
  std::string programFolder;
  // The settings store's file (native), for tests; empty: the program
  // folder's when it was named, else the user's (UserSettingsFilePath).
  std::string settingsFile;
  // The program folder was named (--home, RIVADOV_HOME; see
  // ProgramFolderNamed): it keeps its own settings and input history, in its
  // kSettingsFileName.
  bool programFolderNamed = false;
  // The maker's site (help, home page, update description), ending with "/";
  // empty: none. Taken when the options are made: RIVADOV_SITE_ROOT, else the
  // value the program was built with (SiteRoot).
  std::string siteRoot = SiteRoot();
  // The route service that scripts' getroute asks ("host:port" or an
  // address); empty: none, every lookup answers as a network failure. Taken
  // when the options are made: RIVADOV_ROUTE_HOST.
  std::string routeHost = EnvironmentText("RIVADOV_ROUTE_HOST");
};

// The settings file a program with these options uses: `settingsFile` when
// given; else kSettingsFileName in a named program folder; else empty, for
// the user's (UserSettingsFilePath).
std::string ChosenSettingsFile(const AppOptions& options);

class AppContext {
 public:
  // Builds the records, running the one-time migration of a legacy settings
  // file; reads nothing else (see Start).
  explicit AppContext(AppOptions options);
  virtual ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The start of a program, in its fixed order: the bundled packs and scripts
  // installed when missing, the product record, the settings loaded, the
  // language packs scanned and the chosen one selected, the log opened with a
  // line for each pack the scan skipped and each stored value read as its
  // default.
  void Start();
  // Closes the log (its "exit" line). Settings are not saved: every change already was.
  void Stop();
  // What Start found of the person's files that is not used (the settings
  // file, the cookie jar's file: a link, another user's file, ...), each a
  // text that names the file and what to do, as the log has it; the front end
  // shows them too.
  const std::vector<std::string>& RefusedFiles() const { return refusedFiles_; }

  const std::string& ProgramFolder() const { return folder_; }
  // The options the program was made with (its program folder as given).
  const AppOptions& Options() const { return options_; }
  Settings& Config() { return *config_; }
  const Settings& Config() const { return *config_; }
  AppInfo& Info() { return info_; }
  LanguagePacks& Lang() { return lang_; }
  const LanguagePacks& Lang() const { return lang_; }
  ProgramLog& Log() { return log_; }
  // Reaps the programs started and not waited for (star.exec, the address opener).
  ChildReaper& Children() { return children_; }

  // The program, with its leading arguments, that opens an address or a file
  // in the desktop's default handler (the address goes last): xdg-open.
  // Tests point it at a recorder, so that no test opens a real browser; empty
  // gives xdg-open back.
  std::vector<std::string> AddressOpener() const;
  void SetAddressOpener(std::vector<std::string> command);

  // The front end's box (a dialog, a terminal prompt); null: every box answers
  // its default button at once. The provider must outlive its use here.
  void SetBoxProvider(MessageBoxProvider provider);
  int ShowBox(const std::string& text, const std::string& caption, unsigned type);

  // Short forms of the log and the packs, for the code that reports.
  bool WriteLog(const std::string& text) { return log_.Write(text); }
  std::string GetLangText(const std::string& key) const { return lang_.Text(key); }
  // The text of `key` for a count: its singular form for 1 where the pack has one.
  std::string GetCountText(const std::string& key, long long n) const { return lang_.CountText(key, n); }
  ReportText TextFor(const char* key, const char* logUtf8) const { return lang_.TextFor(key, logUtf8); }
  // A reason the program gives for not using a file of the person's (alone or
  // after "FILE: ") in the chosen pack's words; any other text as it is.
  std::string RefusalText(const std::string& why) const;
  // A stored setting Load could not use, as the log tells it.
  std::string LoadProblemText(const Settings::LoadProblem& problem) const;
  // One log line in the chosen pack's words: the text of `key` (the program's
  // own words when no pack holds it) with its placeholders filled in.
  bool LogText(const char* key, const char* fallbackUtf8, std::initializer_list<FormatArg> args = {}) {
    return log_.Write(FormatText(lang_.TextFor(key, fallbackUtf8).log, args));
  }
  // The same line, written only the first time this program logs `key` this
  // way (a missing module, a setting that cannot be used): later calls write
  // nothing. Each program keeps its own record, so a second engine in the
  // process says it in its own log too. True when the line was written now.
  bool LogTextOnce(const char* key, const char* fallbackUtf8, std::initializer_list<FormatArg> args = {});
  // The pack's text of `key`, else the program's own words `fallbackUtf8`
  // (a pack older than the text lacks it). Every text the program shows or
  // logs with words of its own behind it is looked up through these two.
  std::string ScreenText(const char* key, const char* fallbackUtf8) const {
    return lang_.ScreenText(key, fallbackUtf8);
  }
  // The same for a count: the pack's text of `key` for `n` (see
  // GetCountText), else `fallbackUtf8`.
  std::string ScreenCountText(const char* key, long long n, const char* fallbackUtf8) const {
    std::string text = lang_.CountText(key, n);
    return text.empty() ? std::string(fallbackUtf8) : text;
  }

  // While set, every page request of this program (the scripts' fetches, the
  // update check) is abandoned, the one under way and every later one: the
  // command line's second Ctrl-C, and the end of the engine.
  std::atomic<bool>& RequestCancelFlag() { return cancelRequests_; }

  // Tests only: the caps and the observer on every web request of this
  // program (ApplyNetworkIdentity hands them out with its identity); another
  // program in the process has its own.
  web::RequestHooks& WebRequestHooks() { return webHooks_; }

 private:
  const AppOptions options_;
  const std::string folder_;
  // The log first: it outlives everything that may still write to it.
  ProgramLog log_;
  LanguagePacks lang_;
  AppInfo info_;
  std::unique_ptr<Settings> config_;
  std::mutex boxMutex_;
  MessageBoxProvider box_;
  std::atomic<bool> cancelRequests_{false};
  web::RequestHooks webHooks_;
  ChildReaper children_;
  std::vector<std::string> refusedFiles_;
  mutable std::mutex openerMutex_;
  std::vector<std::string> addressOpener_{"xdg-open"};
  std::mutex saidOnceMutex_;
  std::set<std::string> saidOnce_;  // the keys LogTextOnce has written
};

}  // namespace rivadov
