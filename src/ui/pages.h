// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The four pages inside the main window's tab layout `tabSwitch`: plain
// containers whose only child is the tree built from their layout file. Page 0
// is the login page ("pageWeb.xml"), 1 the album page ("pageDown.xml"), 2 the
// settings page ("pageSetting.xml"), 3 the help page ("pageAbout.xml").
#pragma once

#include <QString>

#include <functional>

#include "toolkit/container.h"
#include "toolkit/layout_builder.h"

namespace rivadov {

class PaintManager;

class CPageUI : public Container {
  Q_OBJECT

 public:
  // Builds `layoutFile` with the window's paint manager; a layout that cannot be
  // built leaves the page empty (the fault is reported through the toolkit log).
  CPageUI(const QString& layoutFile, PaintManager* manager, BuilderCallback* callback = nullptr);
  QString LayoutFile() const { return layoutFile_; }
  // Whether the page's layout was built.
  bool IsBuilt() const { return Count() > 0; }

 private:
  QString layoutFile_;
};

class CPageWebUI : public CPageUI {
  Q_OBJECT

 public:
  CPageWebUI(PaintManager* manager, BuilderCallback* callback) : CPageUI(QStringLiteral("pageWeb.xml"), manager, callback) {}
  QString ClassName() const override { return QStringLiteral("PageWebUI"); }
};

class CPageDownUI : public CPageUI {
  Q_OBJECT

 public:
  explicit CPageDownUI(PaintManager* manager) : CPageUI(QStringLiteral("pageDown.xml"), manager) {}
  QString ClassName() const override { return QStringLiteral("PageDownUI"); }
};

class CPageSettingUI : public CPageUI {
  Q_OBJECT

 public:
  explicit CPageSettingUI(PaintManager* manager) : CPageUI(QStringLiteral("pageSetting.xml"), manager) {}
  QString ClassName() const override { return QStringLiteral("PageSettingUI"); }
};

class CPageAboutUI : public CPageUI {
  Q_OBJECT

 public:
  explicit CPageAboutUI(PaintManager* manager) : CPageUI(QStringLiteral("pageAbout.xml"), manager) {}
  QString ClassName() const override { return QStringLiteral("PageAboutUI"); }
};

// The login page's own creation callback: the element "web" becomes the control
// the window makes for the browser; every other name is left to the toolkit.
class CDialogBuilderCallbackOfPageWebUI : public BuilderCallback {
 public:
  explicit CDialogBuilderCallbackOfPageWebUI(std::function<Control*()> makeWebControl)
      : makeWebControl_(std::move(makeWebControl)) {}
  Control* CreateControl(const QString& element) override;

 private:
  std::function<Control*()> makeWebControl_;
};

// The page factory: "pageWeb", "pageDown", "pageSetting" and "pageAbout" (exact
// names) make their page; every other name gives null. `makeWebControl` makes
// the control for the login page's "web" element.
Control* CreatePage(const QString& element, PaintManager* manager, const std::function<Control*()>& makeWebControl);

}  // namespace rivadov
