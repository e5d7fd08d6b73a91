// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of the toolkit tests: captured fault reports, fixture files, a page
// factory like the main window's, and event pumping.

#include "toolkit/layout_builder.h"
#include "toolkit/toolkit_log.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rivadov {

class PaintManager;
class Control;
class SkinArchive;

// Collects the toolkit's fault reports while alive.
class CapturedLog {
 public:
  CapturedLog();
  ~CapturedLog();
  const QStringList& Lines() const { return lines_; }
  bool Contains(const QString& part) const;

 private:
  QStringList lines_;
  ToolkitLogHook old_;
};

QByteArray ReadFixture(const QString& name);

// Lets posted events (layout requests, posted notifications, deferred deletes) run.
void Pump();

// Builds the four pages inside "main.xml" like the main window does; "web" gets an
// empty placeholder widget.
class PageFactory : public BuilderCallback {
 public:
  explicit PageFactory(PaintManager* manager) : manager_(manager) {}
  Control* CreateControl(const QString& element) override;

 private:
  PaintManager* manager_;
};

// Paints a widget into an image.
QImage Grab(QWidget* widget);
// The picture of `window` with the top-level windows `over` (popups, dialogs)
// drawn over it where they are on the screen, their translucent parts blended.
QImage GrabWithWindowsOver(QWidget* window, std::initializer_list<QWidget*> over);

// A skin archive holding the given files (name, content), for layouts that
// the real skin does not have. Null when it could not be made.
std::shared_ptr<SkinArchive> ZipArchive(const std::vector<std::pair<std::string, std::string>>& files);

// Where a test's screenshot `name` goes (the screenshots folder of the build,
// with the suffix of RIVADOV_SHOTS_SUFFIX, so the Xvfb run keeps its own).
QString ShotPath(const QString& name);
// The window as the screen shows it: on X, with native windows inside it (the
// login page's browser) as the X server has them (a widget grab paints the
// widgets only); elsewhere a widget grab.
QImage GrabAsShown(QWidget* window);

}  // namespace rivadov
