// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages.h"

#include "toolkit/paint_manager.h"

namespace rivadov {

CPageUI::CPageUI(const QString& layoutFile, PaintManager* manager, BuilderCallback* callback)
    : layoutFile_(layoutFile) {
  SetManager(manager);
  if (Control* root = LayoutBuilder::Build(layoutFile, manager, callback)) Add(root);
}

Control* CDialogBuilderCallbackOfPageWebUI::CreateControl(const QString& element) {
  if (element != QLatin1String("web") || !makeWebControl_) return nullptr;
  return makeWebControl_();
}

Control* CreatePage(const QString& element, PaintManager* manager, const std::function<Control*()>& makeWebControl) {
  if (element == QLatin1String("pageWeb")) {
    CDialogBuilderCallbackOfPageWebUI web(makeWebControl);
    return new CPageWebUI(manager, &web);
  }
  if (element == QLatin1String("pageDown")) return new CPageDownUI(manager);
  if (element == QLatin1String("pageSetting")) return new CPageSettingUI(manager);
  if (element == QLatin1String("pageAbout")) return new CPageAboutUI(manager);
  return nullptr;
}

}  // namespace rivadov
