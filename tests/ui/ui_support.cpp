#include "ui_support.h"

#include "toolkit/activex.h"
#include "toolkit/container.h"
#include "toolkit/paint_manager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QWidget>

namespace rivadov {

CapturedLog::CapturedLog() {
  old_ = SetToolkitLogHook([this](const QString& text) { lines_ << text; });
}

CapturedLog::~CapturedLog() { SetToolkitLogHook(old_); }

bool CapturedLog::Contains(const QString& part) const {
  for (const QString& l : lines_) {
    if (l.contains(part)) return true;
  }
  return false;
}

QByteArray ReadFixture(const QString& name) {
  QFile f(QStringLiteral(RIVADOV_UI_FIXTURES_DIR "/") + name);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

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
  Control* CreateControl(const QString& element) override {
    if (element != QLatin1String("web")) return nullptr;
    auto* host = new ActiveXHost;
    auto* placeholder = new QWidget;
    placeholder->setAutoFillBackground(true);
    placeholder->setPalette(QPalette(QColor(0xFA, 0xFB, 0xFC)));
    host->SetHostedWidget(placeholder);
    return host;
  }
};

}  // namespace

Control* PageFactory::CreateControl(const QString& element) {
  static const char* const kPages[][2] = {{"pageWeb", "pageWeb.xml"},
                                          {"pageDown", "pageDown.xml"},
                                          {"pageSetting", "pageSetting.xml"},
                                          {"pageAbout", "pageAbout.xml"}};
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

QImage Grab(QWidget* widget) {
  Pump();
  return widget->grab().toImage();
}

}  // namespace rivadov
