// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/update_check.h"

#include <openssl/evp.h>

#include <algorithm>
#include <mutex>

#include "core/net_routines.h"
#include "core/network_identity.h"
#include "core/product.h"
#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/message_kinds.h"
#include "engine/report.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/web_client.h"

namespace rivadov {
namespace {

constexpr std::chrono::milliseconds kDirectRequestTimeout{10000};

// Hashes the bytes with OpenSSL's SHA-256 and spells the digest as lowercase hex, two characters a
// byte (32 bytes give 64 characters); an empty string when the digest call fails, which then
// matches no served digest.
std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

// Lowercases ASCII letters only; other bytes, UTF-8 included, pass unchanged, which is enough for
// hex digests, schemes and host names.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

bool MayTrustScript(AppContext& app, const UpdateDescription::ServedScript& script, const std::string& bytes,
                    const std::string& origin) {
  // A served digest decides alone: when it is given and matches, the bytes are stored even if they
  // came over plain http; when it does not match, no origin can save them.
  if (!script.sha256.empty()) {
    if (Lower(script.sha256) == Sha256Hex(bytes)) return true;
    app.LogText("log_script_digest_mismatch", "script %s refused: its sha256 does not match the served digest",
                {script.entry.name});
    return false;
  }
  if (Lower(origin).rfind("https://", 0) == 0 || IsLoopbackAddress(origin)) return true;
  app.LogText("log_script_origin_refused",
              "script %s refused: not from https, this machine or with a sha256 digest (%s)",
              {script.entry.name, origin});
  return false;
}

namespace {

// The served scripts path as a folder inside the program folder, or nothing
// when it would lead outside (an absolute path, "..", a drive).
std::optional<std::string> ScriptsFolderInside(const std::string& base, const std::string& path) {
  // Each part between separators is appended with a separator after it, so the result always ends
  // in one; empty and "." parts are skipped, and an empty path gives `base` itself.
  std::string folder = base;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find(kPathSeparator, pos);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    // Any part IsPlainFileNamePart refuses ends the walk with nothing, so no path outside `base`
    // is ever built.
    if (!IsPlainFileNamePart(part)) return std::nullopt;
    folder += part + kPathSeparator;
  }
  // Checked after the loop because the empty first part of a leading separator is skipped above.
  if (!path.empty() && path[0] == kPathSeparator) return std::nullopt;  // absolute
  return folder;
}

}  // namespace

bool IsLoopbackAddress(const std::string& url) {
  std::optional<web::UrlParts> parts = web::SplitUrl(url);
  if (!parts) return false;
  std::string host = Lower(parts->host);
  // An IPv6 host comes bracketed ("[::1]"); the brackets are stripped before comparing.
  if (!host.empty() && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool DirectRequest(Engine& engine, const std::string& url, std::string& body, std::string* effectiveUrl,
                   const std::atomic<bool>* cancel) {
  // Cleared first so that every false return leaves an empty body.
  body.clear();
  std::optional<web::UrlParts> parts = web::SplitUrl(url);
  // An address without a scheme is tried again as http.
  if (!parts) parts = web::SplitUrl("http://" + url);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return false;
  // An https address on another port is still asked over plain http, to the same host and port, as
  // the rebuilt URL below shows.
  if (parts->port == 443) return false;  // no TLS here: no request at all
  web::Request request;
  request.cancel = cancel;  // Ctrl-C on the command line, the end of the engine
  request.url = "http://" + parts->host + ":" + std::to_string(parts->port) + parts->path;
  ApplyNetworkIdentity(request, &engine);
  request.headers = {"Accept: */*"};
  request.stallTimeout = kDirectRequestTimeout;
  // A redirect status is not 200, so it is a failure here and the callers fall back to their other
  // fetches.
  request.followRedirects = false;
  // The same caps as every page fetch: a description or a script is small.
  request.maxBodyBytes = kMaxPageBytes;
  request.totalTimeout = kPageTotalTimeout;
  web::Response response = web::Perform(request);
  if (response.code != web::kOk) return false;
  // True with the empty body: FetchUpdateDescription then returns 0 for the empty text, and
  // DownloadScript counts it as not fetched and tries its next way.
  if (response.status == 401 || response.status == 407) return true;  // read and dropped: empty
  if (response.status != 200) return false;
  const std::int64_t length = response.ContentLength();
  // The body is kept only when the answer gave a positive length, and it is cut at its first NUL
  // byte.
  if (length > 0) body = std::string(CutAtNul(response.body));
  if (effectiveUrl) *effectiveUrl = request.url;
  return true;
}

int FetchUpdateDescription(Engine& engine, const std::string& address) {
  AppInfo& info = engine.Info();
  {
    std::lock_guard lock(info.descriptionLock);
    // Cleared before anything is asked, so a failed or refused fetch leaves no served scripts from
    // an earlier description; the other fields stay.
    info.description.scripts.clear();
  }
  if (address.empty()) return 0;
  std::string text;
  const FetchControl control{&engine, nullptr, TextEncoding::kUtf8};
  bool ok = DirectRequest(engine, address, text, nullptr, &engine.RequestCancelFlag());
  // Three ways in turn, each tried only when the one before failed: the direct request, the page
  // fetch, the cache download.
  if (!ok) ok = FetchPage(address, text, control);
  if (!ok) ok = CacheDownload(address, text, nullptr, control);
  if (!ok || text.empty()) return 0;
  // Written in UTF-8, or in GBK as descriptions were before.
  if (!IsValidUtf8(text)) text = GbkToUtf8(text);
  if (!IsUpdateDescription(text)) {
    engine.LogText("log_not_an_update_description", "the answer of %s is not an update description (a web page?), ignored",
                   {address});
    return 0;
  }
  std::lock_guard lock(info.descriptionLock);
  // Parsed under the lock so that readers copying the description never see it half filled.
  ParseUpdateDescription(text, info.description);
  return 1;
}

bool DownloadScript(Engine& engine, const UpdateDescription::ServedScript& script, const std::string& target,
                    bool planB) {
  std::string first = script.entry.rootUrl, second = script.entry.root2Url;
  // With planB the second address is tried first.
  if (planB) std::swap(first, second);
  // `bytes` are stored; `served` are the bytes as they arrived (the digest's).
  std::string bytes, served, origin;
  bool fetched = false;
  for (const std::string& address : {first, second}) {
    if (address.empty()) continue;
    fetched = DirectRequest(engine, address, bytes, &origin, &engine.RequestCancelFlag()) && !bytes.empty();
    // A direct answer is stored as it arrived, so the stored bytes and the digested bytes are the
    // same; the page fetch may hand back both separately.
    if (fetched) served = bytes;
    else
      fetched = FetchPage(address, bytes, &served, &origin, nullptr,
                          FetchControl{&engine, nullptr, script.entry.IsUtf8() ? TextEncoding::kUtf8 : TextEncoding::kGbk}) &&
                !bytes.empty();
    if (fetched) break;
  }
  if (!fetched || bytes.empty()) {
    engine.LogText("log_script_not_downloaded", "script %s could not be downloaded", {script.entry.name});
    return false;
  }
  // The check runs on `served` and the address the answer came from, never on the converted bytes.
  if (!MayTrustScript(engine, script, served, origin)) return false;
  if (!WriteFileAtomic(target, bytes)) {
    engine.LogText("log_script_not_written", "script %s could not be written to %s", {script.entry.name, target});
    return false;
  }
  return true;
}

std::vector<std::string> UpdateScripts(Engine& engine, bool manual, bool* changedOut) {
  Settings& config = engine.Config();
  AppInfo& info = engine.Info();
  FramePort& port = engine.Frame();
  ReportMessage(engine, engine.GetLangText("tip_checking_script"), kReportStatus);

  UpdateDescription description;
  {
    std::lock_guard lock(info.descriptionLock);
    // Copied under the lock; the downloads below work on the copy while another fetch may rewrite
    // the record.
    description = info.description;
  }
  const std::string base = config.scriptBaseFolder.Get();
  // A served path that would lead outside is logged and the configured script folder is kept; a
  // description without a scripts block keeps it silently.
  std::optional<std::string> folder = ScriptsFolderInside(base, description.scriptsPath);
  // A description that never named a scripts path leaves the script folder
  // where it is: the program folder itself holds no scripts.
  if (!description.hasScriptsBlock) folder = config.scriptFolder.Get();
  if (!folder) {
    engine.LogText("log_scripts_path_outside", "the served scripts path leads outside the program folder and is ignored: %s",
                   {description.scriptsPath});
    folder = config.scriptFolder.Get();
  }
  if (description.hasScriptsBlock && !IsPlainFileNamePart(description.scriptExt)) {
    engine.LogText("log_script_ext_refused",
                   "the served script extension is not a plain file name; no script is downloaded: %s",
                   {description.scriptExt});
    // Clearing the list skips every download, but the catalogue below is still rebuilt and the
    // local entries keep their places.
    description.scripts.clear();
  }
  CreateFolders(*folder);

  std::vector<ScriptEntry> local;
  {
    auto lock = config.catalogue.Lock();
    // The folder is set and the catalogue snapshotted under the same lock, so no other user of the
    // catalogue sees one without the other.
    config.scriptFolder.Set(*folder);
    local = config.catalogue.Snapshot();
  }
  bool changed = false;
  std::vector<ScriptEntry> added;
  std::vector<std::string> stored;
  for (const UpdateDescription::ServedScript& served : description.scripts) {
    const ScriptEntry& entry = served.entry;
    if (!IsPlainFileNamePart(entry.name) || !IsPlainFileNamePart(entry.fileName)) {
      engine.LogText("log_script_name_refused", "served script skipped, its name is not a plain file name: %s", {entry.name});
      continue;
    }
    const std::string target = *folder + entry.fileName;
    auto mine = std::find_if(local.begin(), local.end(), [&](const ScriptEntry& e) { return e.name == entry.name; });
    // A script the catalogue lacks is added and counted as a change even when its download fails;
    // its name is returned only when stored.
    if (mine == local.end()) {
      changed = true;
      added.push_back(entry);
      if (DownloadScript(engine, served, target, description.planB != 0)) stored.push_back(entry.name);
      continue;
    }
    // The description is taken from the server every time, with or without a download; it is saved
    // only when something else changed.
    mine->desc = entry.desc;
    // An entry whose version is "zhuanban" is never replaced by a served one.
    if (mine->ver != entry.ver && mine->ver != "zhuanban") {
      changed = true;
      // The version moves on only with the file: a failed download is tried again
      // at the next check.
      if (DownloadScript(engine, served, target, description.planB != 0)) {
        mine->ver = entry.ver;
        // The new file is in the encoding its entry names.
        mine->encoding = entry.encoding;
        stored.push_back(entry.name);
      }
    }
  }
  config.catalogue.Rebuild(local, added);
  ReportMessage(engine, engine.GetLangText("script_load_ok"), kReportStatus);
  // Saved into the folder just chosen; an unchanged catalogue is only rebuilt in memory, and a
  // manual check says the scripts are up to date.
  if (changed) config.catalogue.Save(*folder);
  else if (manual) port.ShowMessage({}, kMessageUpToDate);
  if (info.firstUse) engine.AlbumView().StartGuide();
  if (changedOut) *changedOut = changed;
  return stored;
}

namespace {

void FetchPromotions(Engine& engine) {
  AppInfo& info = engine.Info();
  std::string address;
  {
    std::lock_guard lock(info.descriptionLock);
    address = info.description.promotionListUrl;
  }
  if (address.empty()) return;
  std::string text;
  // A failed fetch is not checked: whatever text it left is parsed, and the list and the shown
  // promotion change only by what that parse gives.
  FetchPage(address, text, FetchControl{&engine, nullptr, TextEncoding::kUtf8});
  if (!IsValidUtf8(text)) text = GbkToUtf8(text);
  std::vector<std::pair<std::string, std::string>> list = ParsePromotionList(text);
  std::pair<std::string, std::string> first;
  {
    std::lock_guard lock(info.lock);
    // The whole list is replaced under the info lock; the frame is told afterwards, outside it,
    // from the copy of the first entry.
    info.promotions = list;
    if (!list.empty()) first = list.front();
  }
  FramePort& port = engine.Frame();
  // Rotation is started only for two entries or more; one entry is shown and stays.
  if (list.size() >= 2) port.StartPromotionRotation();
  if (!list.empty()) port.SetPromotion(first.first, first.second);
}

}  // namespace

UpdateCheckOutcome RunUpdateCheck(Engine& engine, bool manual) {
  UpdateCheckOutcome outcome;
  // Never waits: a check already holding the mutex makes this one return with `ran` false.
  std::unique_lock running(engine.UpdateCheckRunning(), std::try_to_lock);
  if (!running.owns_lock()) return outcome;
  outcome.ran = true;
  Settings& config = engine.Config();
  AppInfo& info = engine.Info();
  FramePort& port = engine.Frame();

  config.catalogue.Load(config.scriptFolder.Get());
  {
    std::lock_guard lock(info.descriptionLock);
    info.description.helpUrl = info.helpUrl;
  }
  if (info.updateUrl.empty() && info.updateUrl2.empty()) {
    // A build without the maker's site has no server to ask: no failure to
    // report at start; a check the user asked for says why nothing happened.
    engine.WriteLog(
        engine.TextFor("log_no_update_site", "update check skipped: no update site is set (RIVADOV_SITE_ROOT is empty)").log);
    if (manual) port.SetStatusText(engine.ScreenText("tip_no_update_site", "此版本没有设置更新网站，无需检查更新。"));
    return outcome;
  }
  int r = FetchUpdateDescription(engine, info.updateUrl);
  auto planB = [&info] {
    std::lock_guard lock(info.descriptionLock);
    return info.description.planB != 0;
  };
  // The second address is asked when the first failed or its description asked for planB; when the
  // second also fails, the first is fetched again, so a planB description from the first still
  // stands rather than the record the failed fetch cleared.
  if (r != 1 || planB()) {
    r = FetchUpdateDescription(engine, info.updateUrl2);
    if (r == 0) r = FetchUpdateDescription(engine, info.updateUrl);
  }
  if (r != 1) {
    port.ShowMessage({}, kMessageServerUnreachable);
    return outcome;
  }
  outcome.reachedServer = true;
  // Runs on its own job, so the promotion fetch does not hold up the version and script steps.
  engine.Jobs().Start([&engine] { FetchPromotions(engine); });

  UpdateDescription description;
  {
    std::lock_guard lock(info.descriptionLock);
    description = info.description;
  }
  ReportMessage(engine, description.news, kReportStatus);

  SettingsStore& store = config.UserStore();
  // An absent key counts as a first use; it is written as 0 and flushed at once, so only the first
  // successful check after install starts the guide.
  if (store.ReadInt("main", "firstuse").value_or(1) != 0) {
    info.firstUse = 1;
    store.WriteInt("main", "firstuse", 0);
    store.Flush();
  }

  // Any difference from the built-in version text counts as new, whatever the order of the two.
  if (description.version != product::kVersionText) {
    info.newVersion = 1;
    outcome.newVersion = true;
    if (!manual) {
      port.ShowNewVersionLabel();
    } else {
      const std::string question =
          FormatText(engine.ScreenText("tip_new_version_ask", "发现新版本：%s，更新内容：\n\n%s\n\n是否更新？"),
                     {description.version, description.news});
      if (port.ShowMessage(question, kMessageQuestion) == 6) {
        std::string address = description.downloadUrl;
        // Every ".rar" in the address becomes ".exe" before it is opened: "x.rar" gives "x.exe".
        for (size_t at; (at = address.find(".rar")) != std::string::npos;) address.replace(at, 4, ".exe");
        OpenAddress(engine, address, 1);
      }
    }
  }
  outcome.scriptsUpdated = UpdateScripts(engine, manual, &outcome.scriptsChanged);
  return outcome;
}

bool StartUpdateCheck(Engine& engine, bool manual, std::function<void()> ended) {
  // The try-lock is taken by the worker; a second request while one runs ends at once.
  std::mutex& running = engine.UpdateCheckRunning();
  // Only a look: the lock is given back at once and taken again by RunUpdateCheck on the worker,
  // so two starts that both get here end with the second worker returning `ran` false.
  if (!running.try_lock()) return false;
  running.unlock();
  return engine.Jobs().Start([&engine, manual, ended = std::move(ended)] {
    RunUpdateCheck(engine, manual);
    // Called whatever the check did, including when it returned early.
    if (ended) ended();
  });
}

}  // namespace rivadov
