#pragma once
// Helpers of the toolkit tests: captured fault reports, fixture files, a page
// factory like the main window's, and event pumping.

#include "toolkit/layout_builder.h"
#include "toolkit/toolkit_log.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace rivadov {

class PaintManager;
class Control;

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

}  // namespace rivadov
