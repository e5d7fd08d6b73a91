// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The five pages inside the main window's tab layout `tabSwitch`: plain
// containers whose only child is the tree built from their layout file. Page 0
// is the login page ("pageWeb.xml"), 1 the album page ("pageDown.xml"), 2 the
// settings page ("pageSetting.xml"), 3 the help page ("pageAbout.xml"), 4 the
// Watched page ("pageWatch.xml", whose tab stands beside the album page's).
#pragma once

#include <QString>

#include <functional>

#include "toolkit/container.h"
#include "toolkit/layout_builder.h"

namespace rivadov {

class PaintManager;

class PageContainer : public Container {
  Q_OBJECT

 public:
  // Builds `layoutFile` with the window's paint manager; a layout that cannot be
  // built leaves the page empty (the fault is reported through the toolkit log).
  PageContainer(const QString& layoutFile, PaintManager* manager, BuilderCallback* callback = nullptr);
  QString LayoutFile() const { return layoutFile_; }
  // Whether the page's layout was built.
  bool IsBuilt() const { return Count() > 0; }

 private:
  QString layoutFile_;
};

class LoginPage : public PageContainer {
  Q_OBJECT

 public:
  LoginPage(PaintManager* manager, BuilderCallback* callback) : PageContainer(QStringLiteral("pageWeb.xml"), manager, callback) {}
  QString ClassName() const override { return QStringLiteral("PageWebUI"); }
};

class AlbumsPage : public PageContainer {
  Q_OBJECT

 public:
  explicit AlbumsPage(PaintManager* manager) : PageContainer(QStringLiteral("pageDown.xml"), manager) {}
  QString ClassName() const override { return QStringLiteral("PageDownUI"); }
};

class SettingsPageView : public PageContainer {
  Q_OBJECT

 public:
  explicit SettingsPageView(PaintManager* manager) : PageContainer(QStringLiteral("pageSetting.xml"), manager) {}
  QString ClassName() const override { return QStringLiteral("PageSettingUI"); }
};

class HelpPage : public PageContainer {
  Q_OBJECT

 public:
  explicit HelpPage(PaintManager* manager) : PageContainer(QStringLiteral("pageAbout.xml"), manager) {}
  QString ClassName() const override { return QStringLiteral("PageAboutUI"); }
};

class WatchedPageView : public PageContainer {
  Q_OBJECT

 public:
  explicit WatchedPageView(PaintManager* manager) : PageContainer(QStringLiteral("pageWatch.xml"), manager) {}
  QString ClassName() const override { return QStringLiteral("PageWatchUI"); }
};

// The login page's own creation callback: the element "web" becomes the control
// the window makes for the browser; every other name is left to the toolkit.
class LoginPageBuilder : public BuilderCallback {
 public:
  explicit LoginPageBuilder(std::function<Control*()> makeWebControl)
      : makeWebControl_(std::move(makeWebControl)) {}
  Control* CreateControl(const QString& element) override;

 private:
  std::function<Control*()> makeWebControl_;
};

// The page factory: "pageWeb", "pageDown", "pageSetting", "pageAbout" and
// "pageWatch" (exact names) make their page; every other name gives null. `makeWebControl` makes
// the control for the login page's "web" element.
Control* CreatePage(const QString& element, PaintManager* manager, const std::function<Control*()>& makeWebControl);

}  // namespace rivadov
