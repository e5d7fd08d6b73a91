// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame_support.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/app_info.h"
#include "core/language_packs.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "engine/window_port.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "support/engine_fixture.h"
#include "toolkit/toolkit_log.h"
#include "ui/main_frame.h"
#include "ui/desktop_services.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui_support.h"

namespace rivadov::test {

void FrameTest::SetUp() {
  SandboxTest::SetUp();
  engine_ = MakeTestEngine(programFolder_.empty() ? Home() : programFolder_);
  engine_->Lang().ScanLanguagePacks(Home() + "lang");  // none: the folder is empty
  FillAppInfo(engine_->Info(), engine_->Lang(), SiteRoot());
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  RouteToolkitReportsToLog(engine_->Log());
  engine_->SetBoxProvider([this](const std::string& text, const std::string& caption, unsigned type) {
    boxes.push_back({text, caption, type});
    return boxResult;
  });
  // A window whose addresses a test does not record opens nothing either.
  engine_->SetAddressOpener({"/bin/sh", "-c", ":"});
}

void FrameTest::TearDown() {
  // The test's windows have closed their ports by now; what still runs is
  // stopped and joined. The engine itself goes with the fixture, after the
  // windows the test keeps.
  if (engine_) engine_->Shutdown();
  SetToolkitLogHook(nullptr);
  SandboxTest::TearDown();
}

void FrameTest::RecordAddresses(MainFrame& window) {
  window.SetAddressOpener([this](const std::string& address) { openedAddresses.push_back(address); });
}

UpdateCheckStarter FrameTest::UpdateCheckRecorder() {
  return [this](bool manual) { updateChecks.push_back(manual); };
}

void FrameTest::LoadBundledPacks(const char* utf8Name) {
  ASSERT_TRUE(engine_->Lang().ScanLanguagePacks(RIVADOV_SOURCE_DIR "/lang"));
  ASSERT_TRUE(engine_->Lang().SelectLanguage(utf8Name));
  // As at start: the settings name the pack that was chosen (the settings
  // page shows it, and would choose it again).
  EXPECT_TRUE(engine_->Config().SetValueText("language", utf8Name, nullptr));
}

std::vector<std::string> FrameTest::LogLines() const {
  const std::string bytes = ReadFileBytes(engine_->Log().Path());
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size() / 2));
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  std::vector<std::string> lines;
  for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    const int bar = line.indexOf(QLatin1Char('|'));
    lines.push_back(line.mid(bar + 1).toStdString());
  }
  return lines;
}

int FrameTest::CountLogLines(const std::string& utf8Text) const {
  int n = 0;
  for (const std::string& line : LogLines()) n += line == utf8Text;
  return n;
}

std::unique_ptr<QtWindowPort> ShowMainWindow(MainWindow& window) {
  auto port = std::make_unique<QtWindowPort>(window.GetEngine(), &window, &window, &window);
  window.GetEngine().SetWindowPort(port.get());
  EXPECT_TRUE(window.CreateMainWindow());
  window.resize(1000, 700);
  window.show();
  Pump();
  return port;
}

}  // namespace rivadov::test
