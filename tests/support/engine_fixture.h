// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for engine tests: a sandboxed program folder, fresh settings, empty
// lists and job state, a recording window port, and helpers to install scripts.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "support/recording_window_port.h"
#include "support/sandbox.h"

namespace rivadov::test {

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

  RecordingWindowPort port_;
};

}  // namespace rivadov::test
