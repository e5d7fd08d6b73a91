// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Picture transfers: the two transfer modes and the retry ladder between them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/web_client.h"

namespace rivadov {

class Engine;

// The transfers give the web client's result codes (web_client.h): web::kOk,
// web::kDownloadFailure, web::kInvalidArgument, web::kTransferFailure for every
// other failure of the direct transfer, and web::kTooLarge for a picture longer
// than the `maxphotosize` setting (MiB), refused in either mode.
//
// Both modes abandon a transfer that, once the answer has begun, moves less than
// kPictureSpeedFloor bytes a second on average over `downtimeout` seconds: a
// large picture on a slow line goes on, a crawl does not hold the job. A refused
// or abandoned picture leaves no file and a line in the log; so does an answer
// refused by its first bytes (kNotAPicture, kBelowMinimum).
inline constexpr std::uint64_t kPictureSpeedFloor = 4096;

// Our own codes for answers refused by their first bytes (either mode):
// kNotAPicture for anything but a picture of a format the program knows
// (image_header.h: a web page, JSON text, a site's error page, an SVG that
// would run script or fetch something), kBelowMinimum for a picture whose
// header shows it is smaller than PictureCheck asks.
inline constexpr std::int32_t kNotAPicture = static_cast<std::int32_t>(0x8007000Du);   // "the data is invalid"
inline constexpr std::int32_t kBelowMinimum = static_cast<std::int32_t>(0x80040001u);
// The picture's file could not be made or written here (no space, a read-only
// folder, no permission): "write fault". Not the site's doing, so no other way
// to the address is tried.
inline constexpr std::int32_t kLocalWriteFailure = static_cast<std::int32_t>(0x8007001Du);
// The site answered 429 or 503 for longer than the back-off bound of the run
// (`maxbackoff`): its waiting pictures are given up.
inline constexpr std::int32_t kSiteKeptRefusing = static_cast<std::int32_t>(0x80040002u);
// The site answered with a wall (a verification page, a redirect to its login
// page: walls.h) that a person has to pass in the login page; no other way to
// the address is tried.
inline constexpr std::int32_t kBlockedByWall = static_cast<std::int32_t>(0x80040003u);
// The site redirected to an address that is not a web page (javascript:,
// file:, ...: walls.h RedirectsOffTheWeb); nothing of it is opened or read.
inline constexpr std::int32_t kRedirectedOffTheWeb = static_cast<std::int32_t>(0x80040004u);
// The address is no web address (another scheme than http: and https:, and
// no picture that ships with the program): nothing is asked for.
inline constexpr std::int32_t kNotAWebAddress = static_cast<std::int32_t>(0x80040005u);

// A picture's minimum size, checked in its header as it arrives (0: none).
// Width and height are what the header said, when it told.
struct PictureCheck {
  int minWidth = 0, minHeight = 0;
  int width = 0, height = 0;
  // The stored picture's header told its size, and it is not below the
  // minimum: nothing is left to measure after the download.
  bool sizeKnown = false;
  // Set with kLocalWriteFailure: the system's error number.
  int localError = 0;
  // Set with kBlockedByWall: the address to open in the login page.
  std::string wallAddress;
  // Why the last transfer tried did not store the picture (a reason of the
  // reasons table); null when it did or nothing was tried.
  const char* failure = nullptr;
  // Where the picture came from, to keep with its file (the freedesktop
  // origin attributes), when the transfer stores it: the address tried and
  // the album's page. Nothing is kept while `keepOrigin` is off.
  bool keepOrigin = false;
  std::string origin, referrer;
  // The transfer that stored the file gave it the attributes (whatever the
  // file system kept); originError: the system's refusal, 0 when none.
  bool originKept = false;
  int originError = 0;
  // Called once a stored file is whole, before it is given its name; it may
  // wait. Empty: the name is given at once.
  std::function<void()> beforeNaming;
  // A stored picture's name follows its bytes: when the target's extension
  // does not name the format the bytes are (any case; ".jpeg" names JPEG),
  // this is asked, after beforeNaming, for the name to give the file instead,
  // with the target and the format's extension (".gif"); it answers a path in
  // the target's folder. Empty: the target's name is kept whatever it is (a
  // file of the caller's own, such as a temporary file).
  std::function<std::string(const std::string& target, const std::string& extension)> nameForFormat;
  // The path the stored file was given (the target, or the name above).
  std::string storedAs;
  // The name the stored file is to take is another file's (`sameBytes`: it
  // holds the same bytes): answers the name to try instead, that same name
  // to replace it, or empty to keep it (alreadyThere). Empty function: the
  // other file is replaced (a file of the caller's own).
  std::function<std::string(const std::string& taken, bool sameBytes)> nameTaken;
  // The file under storedAs was there with the same bytes and was kept:
  // nothing was written.
  bool alreadyThere = false;
  // Told of the body bytes of the picture as they arrive (on the transfer's
  // thread, the new bytes each time), for the run's speed. Empty: nobody asks.
  std::function<void(std::uint64_t bytes)> onBytes;
  // With kNotAPicture: what the answer was ("html", "svg with script").
  std::string notPicture;
};

// The extension of a file path's last part with its dot (".html"); empty when
// that part has none.
std::string FileExtensionOf(const std::string& path);

// The direct HTTP transfer: plain http to the address's host and port (port 443
// gives kInvalidArgument at once), giving up when no byte arrived for
// `downtimeout` seconds; only an answer of 200 stores the file.
std::int32_t DirectHttpTransfer(Engine& engine, const std::string& url, const std::string& target,
                                PictureCheck* check = nullptr);
// The system URL download: any http or https address (and files inside the
// program folder, for the pictures that ship with it); gives up on a transfer
// that stalls for 60 seconds.
std::int32_t SystemUrlDownload(Engine& engine, const std::string& url, const std::string& target,
                               PictureCheck* check = nullptr);

// The retry ladder over the run's transfer mode (engine state), see
// TransferFile's contract in the download job. A refused picture (kTooLarge,
// kNotAPicture, kBelowMinimum) ends it at once: no other way to the same
// address gives another answer. The transfers are the engine's: its settings,
// host throttle, log and cancel flag (DownloadControl::CancelTransfers).
std::int32_t TransferFile(Engine& engine, const std::string& url, const std::string& target,
                          PictureCheck* check = nullptr);
// Whether TransferFile asks for `url` at all: an http: or https: address, one
// without a scheme (tried with http:), or a picture that ships with the
// program (a file: address inside its script or help folder). Any other
// address gives kNotAWebAddress at once, whoever handed it over.
bool MayFetch(Engine& engine, const std::string& url);
// True for the codes that end the retry ladder at once (the refusals above, a
// local write failure, a site that kept refusing).
bool IsRefusal(std::int32_t code);

// (Tests replace the two modes on their engine: Engine::SetTransferModesForTesting.)

}  // namespace rivadov
