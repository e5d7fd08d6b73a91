// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app_context.h"

#include "core/bundled_data.h"
#include "core/text_format.h"
#include "platform/cookie_jar.h"
#include "platform/files.h"
#include "platform/proxy_setting.h"

namespace rivadov {

std::string ChosenSettingsFile(const AppOptions& options) {
  if (!options.settingsFile.empty()) return options.settingsFile;
  if (options.programFolderNamed && !options.programFolder.empty())
    return WithTrailingSeparator(options.programFolder) + kSettingsFileName;
  return {};
}

// The members are built in declaration order. options_ is built first, and ChosenSettingsFile
// reads options_, not the moved-from parameter. log_ is declared before lang_, so the pointer
// lang_ receives points at a constructed log.
AppContext::AppContext(AppOptions options)
    : options_(std::move(options)),
      folder_(WithTrailingSeparator(options_.programFolder)),
      lang_(&log_),
      config_(std::make_unique<Settings>(folder_, ChosenSettingsFile(options_), &lang_)) {}

AppContext::~AppContext() = default;

// The bundled data is installed before the packs are scanned, so a pack installed just now is
// found. The log opens only after the scan and the load, so the skipped packs and load problems
// gathered earlier are written to it afterwards.
void AppContext::Start() {
  InstallBundledData(folder_);
  FillAppInfo(info_, lang_, options_.siteRoot);
  Settings& config = Config();
  config.Load();
  lang_.ScanLanguagePacks(folder_ + "lang");
  lang_.SelectLanguage(config.Language());
  log_.Open(DefaultLogPath(folder_));
  for (const std::string& path : lang_.SkippedPacks()) log_.Write(lang_.SkippedPackLine(path));
  // Only a successful move is logged here; a refused or failed move becomes a refused-file text
  // below.
  if (const SettingsMove& move = config.StoreMove(); move.result == SettingsMove::Result::kMoved)
    LogText("log_settings_moved", "settings: moved %s to %s", {move.from, move.to});
  for (const Settings::LoadProblem& problem : config.LoadProblems()) log_.Write(LoadProblemText(problem));
  // Files of the person's that are not the person's own are said, not used.
  refusedFiles_.clear();
  // The helper fills the pack's format, or the fallback, with the file and its reason in pack
  // words, then queues the line.
  auto refused = [this](const char* key, const char* fallback, const std::string& file, const std::string& why) {
    const std::string format = lang_.ScreenText(key, fallback);
    refusedFiles_.push_back(FormatText(format, {file, RefusalText(why)}));
  };
  // A settings file of the old place that stayed there: its values are not used.
  if (const SettingsMove& move = config.StoreMove();
      move.result == SettingsMove::Result::kRefused || move.result == SettingsMove::Result::kFailed) {
    const std::string format = lang_.ScreenText(
        "tip_old_settings_not_moved",
        "The settings file %s of an earlier version is not moved to %s: %s. The program starts with its "
        "default settings.");
    refusedFiles_.push_back(
        FormatText(format, {OldUserSettingsFilePath(), config.StoreFilePath(), RefusalText(move.why)}));
  }
  // An empty refusal text means the settings file is in use, so no text is added.
  if (const std::string why = config.StoreRefusal(); !why.empty())
    refused("tip_settings_file_refused",
            "The settings file %s is not used: %s. The program runs with its default settings and keeps no change.",
            config.StoreFilePath(), why);
  if (const std::string why = web::CookieJarFileRefusal(); !why.empty())
    refused("tip_cookie_file_refused", "The cookie file %s is not used: %s. Cookies are kept until the program ends.",
            web::CookieJarFilePath(), why);
  // The texts are logged in the order found: the old settings file, then the settings file, then
  // the cookie file.
  for (const std::string& line : refusedFiles_) log_.Write(line);
}

void AppContext::Stop() { log_.Close(); }

void AppContext::SetBoxProvider(MessageBoxProvider provider) {
  std::lock_guard lock(boxMutex_);
  box_ = std::move(provider);
}

// The provider is copied under the lock and called outside it. A box that waits for the person's
// answer therefore does not hold boxMutex_, and SetBoxProvider can run meanwhile.
int AppContext::ShowBox(const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxProvider provider;
  {
    std::lock_guard lock(boxMutex_);
    provider = box_;
  }
  return provider ? provider(text, caption, type) : DefaultBoxResult(type);
}

std::string AppContext::LoadProblemText(const Settings::LoadProblem& problem) const {
  const Settings::SettingInfo& info = problem.info;
  // A stored proxy value has no number range, so its text lists the accepted forms instead of an
  // allowed range.
  if (problem.proxy)
    return FormatText(lang_.TextFor("log_setting_proxy_unread",
                                    "setting proxy: the stored value is not %s; no proxy setting is used")
                          .log,
                      {std::string(AcceptedProxyForms())});
  std::string allowed;
  // The cases are checked in order. On/off gives "0 or 1". The full int32 range gives "a whole
  // number". A choice from 0 to 1 gives "0 or 1", while a choice or number from 1 to 5 gives "a
  // number from 1 to 5".
  if (info.type == Settings::SettingType::kOnOff)
    allowed = lang_.TextFor("setting_takes_on_off", "0 or 1").log;
  else if (info.minNumber == INT32_MIN && info.maxNumber == INT32_MAX)
    allowed = lang_.TextFor("setting_takes_whole_number", "a whole number").log;
  else if (info.type == Settings::SettingType::kChoice && info.maxNumber - info.minNumber == 1)
    allowed = FormatText(lang_.TextFor("setting_takes_either", "%d or %d").log,
                         {std::int64_t{info.minNumber}, std::int64_t{info.maxNumber}});
  else
    allowed = FormatText(lang_.TextFor("setting_takes_range", "a number from %d to %d").log,
                         {std::int64_t{info.minNumber}, std::int64_t{info.maxNumber}});
  return FormatText(lang_.TextFor("log_setting_out_of_range", "setting %s: the stored value %d is not %s; %d is used").log,
                    {info.key, std::int64_t{problem.stored}, allowed, std::int64_t{info.defaultNumber}});
}

// The whole text is tried first as a known reason, then the part after the first ": ". For "FILE:
// REASON", the prefix "FILE: " is kept and REASON is replaced by the pack's words. Unknown
// reasons, and keys the pack lacks, return the text unchanged.
std::string AppContext::RefusalText(const std::string& why) const {
  size_t reason = 0;
  const char* key = OwnFileRefusalKey(why);
  if (!key)
    if (const size_t colon = why.find(": "); colon != std::string::npos) {
      reason = colon + 2;
      key = OwnFileRefusalKey(std::string_view(why).substr(reason));
    }
  if (!key) return why;
  std::string words = lang_.Text(key);
  if (words.empty()) return why;
  // The reason alone, without what to do about the file: the pack's words end
  // where the program's do.
  if (why.find("; ", reason) == std::string::npos)
    for (const char* mark : {"; ", "\xEF\xBC\x9B"})  // ";" and the full-width ";"
      if (const size_t cut = words.find(mark); cut != std::string::npos) words.resize(cut);
  return why.substr(0, reason) + words;
}

bool AppContext::LogTextOnce(const char* key, const char* fallbackUtf8, std::initializer_list<FormatArg> args) {
  {
    std::lock_guard lock(saidOnceMutex_);
    // insert reports false when the key is already present. The key is recorded under the lock
    // before the write, so concurrent callers with the same key write at most one line, and the
    // key counts as said even if the write fails.
    if (!saidOnce_.insert(key).second) return false;
  }
  LogText(key, fallbackUtf8, args);
  return true;
}

std::vector<std::string> AppContext::AddressOpener() const {
  std::lock_guard lock(openerMutex_);
  // A copy is returned under the lock, so the caller's vector does not change when
  // SetAddressOpener runs later.
  return addressOpener_;
}

void AppContext::SetAddressOpener(std::vector<std::string> command) {
  if (command.empty()) command = {"xdg-open"};
  std::lock_guard lock(openerMutex_);
  addressOpener_ = std::move(command);
}

}  // namespace rivadov
