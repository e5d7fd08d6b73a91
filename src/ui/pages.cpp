// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages.h"

#include "toolkit/paint_manager.h"

namespace rivadov {

PageContainer::PageContainer(const QString& layoutFile, PaintManager* manager, BuilderCallback* callback)
    : layoutFile_(layoutFile) {
  SetManager(manager);
  // With no root from the build nothing is added, so Count() stays zero and IsBuilt() is false.
  if (Control* root = LayoutBuilder::Build(layoutFile, manager, callback)) Add(root);
}

Control* LoginPageBuilder::CreateControl(const QString& element) {
  // An empty maker yields null even for "web", so the element is then left to the toolkit's own
  // creation.
  if (element != QLatin1String("web") || !makeWebControl_) return nullptr;
  return makeWebControl_();
}

Control* CreatePage(const QString& element, PaintManager* manager, const std::function<Control*()>& makeWebControl) {
  if (element == QLatin1String("pageWeb")) {
    // The callback lives on the stack because the page's constructor uses it only while its layout
    // is built and does not keep it afterwards.
    LoginPageBuilder web(makeWebControl);
    return new LoginPage(manager, &web);
  }
  if (element == QLatin1String("pageDown")) return new AlbumsPage(manager);
  if (element == QLatin1String("pageSetting")) return new SettingsPageView(manager);
  if (element == QLatin1String("pageAbout")) return new HelpPage(manager);
  if (element == QLatin1String("pageWatch")) return new WatchedPageView(manager);
  return nullptr;
}

}  // namespace rivadov
