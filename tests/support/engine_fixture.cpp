// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/engine_fixture.h"

#include <filesystem>

#include "engine/listing_job.h"
#include "platform/codepage.h"

namespace rivadov::test {

// script/ is created before the engine so that tests can write scripts into it. The input history
// is read from the settings' user store, so it must follow Load.
std::unique_ptr<Engine> MakeTestEngine(const std::string& home, const std::string& settingsFile) {
  std::filesystem::create_directories(home + "script");
  auto engine = std::make_unique<Engine>(AppOptions{home, settingsFile});
  engine->Config().Load();
  engine->Inputs().LoadInputHistory(engine->Config().UserStore());
  return engine;
}

void EngineTest::SetUp() {
  SandboxTest::SetUp();
  // The engine is made only after the sandbox is set up, because its program folder is the
  // sandbox's Home(). The port is attached after it exists.
  engine_ = MakeTestEngine(Home());
  port_.Attach(*engine_);
}

void EngineTest::TearDown() {
  // Its jobs are stopped and joined while the port still answers them.
  engine_->Shutdown();
  port_.Detach();
  // The engine is destroyed only after the port is detached, and the sandbox is torn down last, so
  // the folder stays while the engine closes its files.
  engine_.reset();
  SandboxTest::TearDown();
}

void EngineTest::InstallScript(const std::string& name, const std::string& source) {
  WriteFileBytes(Home() + "script/" + name + ".txt", source);
}

void EngineTest::SetCatalogue(std::initializer_list<std::string> names) {
  std::string xml;
  // Each name gets itself as its description and version 1, in the order given.
  for (const std::string& n : names) xml += "<script name=\"" + n + "\" desc=\"" + n + "\" ver=\"1\"/>\r\n";
  WriteFileBytes(Home() + "script/script.xml", xml);
  Settings& config = engine_->Config();
  // The catalogue is reloaded from the settings' script folder, so the running engine sees the new
  // list at once.
  config.catalogue.Load(config.scriptFolder.Get());
}

std::vector<std::string> EngineTest::CatalogueNames() {
  std::vector<std::string> names;
  for (const ScriptEntry& e : engine_->Config().catalogue.Snapshot()) names.push_back(e.name);
  return names;
}

// Sets the same state a listing worker would: input text, album limit, and a batch flag from
// IsBatchInput. It then runs the job on the calling thread, so it returns only when the listing is
// done.
void EngineTest::ListOnThisThread(const std::string& input, const std::string& params, int maxAlbums) {
  EngineState& s = engine_->State();
  s.jobInput.Set(input);
  s.albumLimit = maxAlbums;
  s.batchMode = IsBatchInput(input) ? 1 : 0;
  engine_->Scripts().SetInputText(input);
  engine_->Scripts().SetParamText(params);
  RunListingJob(*engine_);
}

std::vector<std::string> EngineTest::AlbumNames() {
  std::vector<std::string> names;
  for (const AlbumPtr& a : engine_->Albums().Snapshot()) names.push_back(a->name);
  return names;
}

}  // namespace rivadov::test
