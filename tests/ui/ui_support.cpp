// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_support.h"

#include "toolkit/widget_slot.h"
#include "toolkit/container.h"
#include "toolkit/paint_manager.h"
#include "toolkit/skin_archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdlib>

#include <minizip/zip.h>

namespace rivadov {

// Installs a hook that appends each toolkit report to lines_ and keeps the hook it replaced in
// old_, so nested captures must end in reverse order for each to restore the right one.
CapturedLog::CapturedLog() {
  old_ = SetToolkitLogHook([this](const QString& text) { lines_ << text; });
}

CapturedLog::~CapturedLog() { SetToolkitLogHook(old_); }

// Substring match against each captured line; with nothing captured it is false.
bool CapturedLog::Contains(const QString& part) const {
  for (const QString& l : lines_) {
    if (l.contains(part)) return true;
  }
  return false;
}

// Looks the name up under the fixtures folder; an unreadable or missing file gives an empty array,
// the same as an empty file.
QByteArray ReadFixture(const QString& name) {
  QFile f(QStringLiteral(RIVADOV_UI_FIXTURES_DIR "/") + name);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

// Three rounds because handling one batch can post more events; DeferredDelete is sent by its type
// so objects released with deleteLater are really destroyed here.
void Pump() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

namespace {

// "web" inside the login page: the browser's place, here an empty widget.
class WebCallback : public BuilderCallback {
 public:
  // Any element other than "web" gives null; "web" becomes a slot hosting a plain light widget.
  Control* CreateControl(const QString& element) override {
    if (element != QLatin1String("web")) return nullptr;
    auto* host = new WidgetSlot;
    auto* placeholder = new QWidget;
    placeholder->setAutoFillBackground(true);
    placeholder->setPalette(QPalette(QColor(0xFA, 0xFB, 0xFC)));
    host->SetHostedWidget(placeholder);
    return host;
  }
};

}  // namespace

// Each known page name is built from its own layout file inside a new Container sharing manager_.
// Only pageWeb gets WebCallback, which lives on the stack just for Build. A failed build still
// returns the empty container; unknown names give null.
Control* PageFactory::CreateControl(const QString& element) {
  static const char* const kPages[][2] = {{"pageWeb", "pageWeb.xml"},
                                          {"pageDown", "pageDown.xml"},
                                          {"pageSetting", "pageSetting.xml"},
                                          {"pageAbout", "pageAbout.xml"},
                                          {"pageWatch", "pageWatch.xml"}};
  for (const auto& page : kPages) {
    if (element != QLatin1String(page[0])) continue;
    auto* container = new Container;
    container->SetManager(manager_);
    WebCallback web;
    Control* root = LayoutBuilder::Build(QLatin1String(page[1]), manager_,
                                         element == QLatin1String("pageWeb") ? &web : nullptr);
    if (root) container->Add(root);
    return container;
  }
  return nullptr;
}

// Pumps first so pending layout and repaint work is in the picture.
QImage Grab(QWidget* widget) {
  Pump();
  return widget->grab().toImage();
}

// The area is the union in window coordinates; e.g. an 800x590 window and a 200x150 popup at
// offset (700,500) give (0,0)-(900,650), and translate shifts negative offsets into the image.
QImage GrabWithWindowsOver(QWidget* window, std::initializer_list<QWidget*> over) {
  // The picture spans the window and every window over it, on a plain desktop.
  const QPoint origin = window->mapToGlobal(QPoint());
  QRect area(QPoint(), window->size());
  for (QWidget* w : over)
    if (w && w->isVisible()) area |= QRect(w->mapToGlobal(QPoint()) - origin, w->size());
  QImage shot(area.size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(QColor(0x6B, 0x7B, 0x8C));
  QPainter painter(&shot);
  painter.translate(-area.topLeft());
  painter.drawImage(QRect(QPoint(), window->size()), Grab(window));
  // Drawn in list order, so later windows cover earlier ones; null or hidden ones are skipped as
  // when sizing.
  for (QWidget* w : over) {
    if (!w || !w->isVisible()) continue;
    painter.drawImage(QRect(w->mapToGlobal(QPoint()) - origin, w->size()), Grab(w));
  }
  return shot;
}

// ok chains, so after one failure the remaining steps are skipped, yet zipClose still runs because
// it is evaluated first. The archive is read before dir's destructor deletes the file; the error
// text is dropped.
std::shared_ptr<SkinArchive> ZipArchive(const std::vector<std::pair<std::string, std::string>>& files) {
  QTemporaryDir dir;
  if (!dir.isValid()) return nullptr;
  const QByteArray path = dir.filePath(QStringLiteral("skin.zip")).toLocal8Bit();
  zipFile zip = zipOpen(path.constData(), APPEND_STATUS_CREATE);
  if (!zip) return nullptr;
  bool ok = true;
  for (const auto& [name, content] : files) {
    ok = ok && zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  if (!ok) return nullptr;
  QString error;
  return SkinArchive::FromFile(QString::fromLocal8Bit(path), &error);
}

// Makes the folder on each call; e.g. "watched-en" with suffix "-xvfb" becomes
// "watched-en-xvfb.png".
QString ShotPath(const QString& name) {
  QDir().mkpath(QStringLiteral(RIVADOV_SHOTS_DIR));
  const char* suffix = std::getenv("RIVADOV_SHOTS_SUFFIX");
  return QStringLiteral(RIVADOV_SHOTS_DIR "/%1%2.png").arg(name, QLatin1String(suffix ? suffix : ""));
}

// On X it waits 300 ms for the server to show the window, then takes the screen's pixels for its
// native id.
QImage GrabAsShown(QWidget* window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return Grab(window);
  QTest::qWait(300);
  return window->screen()->grabWindow(window->winId()).toImage();
}

}  // namespace rivadov
