// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/engine_fixture.h"

#include <filesystem>

#include "core/app_config.h"
#include "core/lang_text.h"
#include "engine/album_records.h"
#include "engine/download_history.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/input_history.h"
#include "engine/listing_job.h"
#include "engine/workers.h"
#include "platform/codepage.h"

namespace rivadov::test {

void EngineTest::SetUp() {
  SandboxTest::SetUp();
  ASSERT_TRUE(WaitForWorkers(std::chrono::seconds(30))) << "a worker of an earlier test still runs";
  ResetAppConfig();
  SetLangTable(nullptr);
  ResetEngineState();
  std::filesystem::create_directories(Home() + "script");
  GetAppConfig().Load();
  GetInputHistory().LoadInputHistory(GetAppConfig().UserStore());
}

void EngineTest::TearDown() {
  WaitForWorkers(std::chrono::seconds(30));
  CloseDownloadHistory();  // it lives in this test's program folder
  ResetEngineState();
  ResetAppConfig();
  SetLangTable(nullptr);
  SandboxTest::TearDown();
}

void EngineTest::InstallScript(const std::string& name, const std::string& source) {
  WriteFileBytes(Home() + "script/" + name + ".txt", source);
}

void EngineTest::SetCatalogue(std::initializer_list<std::string> names) {
  std::string xml;
  for (const std::string& n : names) xml += "<script name=\"" + n + "\" desc=\"" + n + "\" ver=\"1\"/>\r\n";
  WriteFileBytes(Home() + "script/script.xml", xml);
  APPCONFIG& config = GetAppConfig();
  config.catalogue.Load(config.scriptFolder.Get());
}

std::vector<std::string> EngineTest::CatalogueNames() {
  std::vector<std::string> names;
  for (const ScriptEntry& e : GetAppConfig().catalogue.Snapshot()) names.push_back(e.name);
  return names;
}

void EngineTest::ListOnThisThread(const std::string& input, const std::string& params, int maxAlbums) {
  EngineState& s = GetEngineState();
  s.jobInput.Set(input);
  s.albumLimit = maxAlbums;
  s.batchMode = IsBatchInput(input) ? 1 : 0;
  GetScriptHost().SetInputText(input);
  GetScriptHost().SetParamText(params);
  RunListingJob();
}

std::vector<std::string> EngineTest::AlbumNames() {
  std::vector<std::string> names;
  for (const AlbumPtr& a : GetAlbumList().Snapshot()) names.push_back(a->name);
  return names;
}

}  // namespace rivadov::test
