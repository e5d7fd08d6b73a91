// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for engine tests: a fresh engine per test in a sandboxed program
// folder, its settings loaded (no language pack, no log unless a test opens
// one), a recording window port installed in it, and helpers to install
// scripts. The engine goes (its workers joined) before the port.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "support/recording_window_port.h"
#include "support/sandbox.h"

namespace rivadov::test {

// A new engine for the program folder `home` (native, as SandboxTest::Home
// gives it), with its settings loaded as a start loads them; nothing else of a
// start (no bundled files, packs or log).
std::unique_ptr<Engine> MakeTestEngine(const std::string& home, const std::string& settingsFile = {});

class EngineTest : public SandboxTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes script/NAME.txt (source in the program's code page).
  void InstallScript(const std::string& name, const std::string& source);
  // Writes script/script.xml listing these names in order and loads the catalogue.
  void SetCatalogue(std::initializer_list<std::string> names);
  std::vector<std::string> CatalogueNames();
  // Runs one listing job on this thread (as the listing worker does).
  void ListOnThisThread(const std::string& input, const std::string& params = "", int maxAlbums = 0);
  // Album names of the Album list, in list order.
  std::vector<std::string> AlbumNames();
  // The engine's log file as UTF-8 (see ReadLogText).
  std::string LogText() const { return ReadLogText(engine_->Log()); }

  RecordingWindowPort port_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace rivadov::test
