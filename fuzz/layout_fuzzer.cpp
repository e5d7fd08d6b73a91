// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The skin's layout files (XML read into control trees; a user may replace the
// skin): any bytes are built, laid out and painted offscreen without fault, with
// the images and fonts of the program's own skin archive. Faults of the layout
// are reports, not failures.
#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz_support.h"
#include "toolkit/control.h"
#include "toolkit/layout_builder.h"
#include "toolkit/paint_manager.h"
#include "toolkit/skin_archive.h"
#include "toolkit/toolkit_log.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  new QApplication(*argc, *argv);  // lives as long as the process
  rivadov::SetToolkitLogHook([](const QString&) {});
  FUZZ_CHECK(rivadov::DefaultSkinArchive() != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QWidget host;
  rivadov::PaintManager manager(&host);
  rivadov::Control* root = rivadov::LayoutBuilder::BuildXml(xml, QStringLiteral("fuzz.xml"), &manager, nullptr, &host);
  if (root) {
    manager.SetRoot(root);
    QSize size = manager.window_size;
    if (size.width() <= 0 || size.width() > 1200 || size.height() <= 0 || size.height() > 900) size = QSize(400, 300);
    host.resize(size);
    root->PlaceAt(host.rect());
    QApplication::sendPostedEvents();
    host.grab();
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
