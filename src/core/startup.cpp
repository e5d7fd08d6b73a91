// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/startup.h"

#include "core/app_config.h"
#include "core/app_info.h"
#include "core/bundled_data.h"
#include "core/lang_mgr.h"
#include "core/log.h"
#include "platform/files.h"
#include "platform/program_folder.h"

namespace rivadov {

// Bundled data goes into the program folder before the config loads and the language packs are
// scanned from there. The log opens only after the language is selected, so the skipped-pack and
// config-load messages gathered earlier are written to it afterwards.
void StartProgramState() {
  const std::string folder = ProgramFolder();
  InstallBundledData(folder);
  FillAppInfo();
  APPCONFIG& config = GetAppConfig();
  config.Load();
  LangMgr& lang = GetLangMgr();
  lang.ScanLanguagePacks(folder + "lang");
  lang.SelectLanguage(config.languageName.Get());
  OpenLog(DefaultLogPath());
  for (const std::string& line : lang.SkippedPacks()) WriteLog(line);
  for (const std::string& line : config.LoadProblems()) WriteLog(line);
}

// Only the log is closed here.
void StopProgramState() { CloseLog(); }

}  // namespace rivadov
