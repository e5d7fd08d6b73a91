// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app_context.h"

#include "core/bundled_data.h"
#include "platform/files.h"

namespace rivadov {

AppContext::AppContext(AppOptions options)
    : folder_(WithTrailingSeparator(options.programFolder)),
      lang_(&log_),
      config_(std::make_unique<APPCONFIG>(folder_, options.settingsFile, &lang_)) {}

AppContext::~AppContext() = default;

void AppContext::Start() {
  InstallBundledData(folder_);
  FillAppInfo(info_, lang_);
  APPCONFIG& config = Config();
  config.Load();
  lang_.ScanLanguagePacks(folder_ + "lang");
  lang_.SelectLanguage(config.languageName.Get());
  log_.Open(DefaultLogPath(folder_));
  for (const std::string& line : lang_.SkippedPacks()) log_.Write(line);
  for (const std::string& line : config.LoadProblems()) log_.Write(line);
}

void AppContext::Stop() { log_.Close(); }

void AppContext::SetBoxProvider(MessageBoxProvider provider) {
  std::lock_guard lock(boxMutex_);
  box_ = std::move(provider);
}

int AppContext::ShowBox(const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxProvider provider;
  {
    std::lock_guard lock(boxMutex_);
    provider = box_;
  }
  return provider ? provider(text, caption, type) : DefaultBoxResult(type);
}

}  // namespace rivadov
