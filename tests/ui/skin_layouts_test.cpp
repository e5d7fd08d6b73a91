// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every layout of the embedded skin builds without a fault, holds every control
// the windows bind by name, and never names two controls alike (except the two
// cancel buttons of the question dialog).

#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/container.h"
#include "toolkit/list.h"
#include "toolkit/paint_manager.h"
#include "ui_support.h"

#include <QMap>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace rivadov {
namespace {

// Pairs one layout file with the control names that the windows look up in it.
struct LayoutNames {
  const char* file;
  std::vector<const char*> names;
};

// For every layout, each listed name must be findable through the paint manager once the layout is
// built.
const LayoutNames kBound[] = {
    {"main.xml",
     {"main", "btnLogo", "lblTitle", "lblNewVersion", "lblVersion", "btnLoginPage", "btnDownPage",
      "btnSettingPage", "btnHelpPage", "btnWatchPage", "appbtn", "btnShare", "menubtn", "minbtn", "maxbtn", "restorebtn",
      "closebtn", "tabSwitch", "txtStatus", "btnPromotion", "btnMailme", "mBtnCheckUpdate"}},
    {"pageWeb.xml", {"btnWebBack", "btnWebFore", "btnWebFresh", "edtWebUrl", "btnWebGo", "btnDownWebImage"}},
    {"pageDown.xml",
     {"mTxtInput", "cmbInput", "edtInput", "btnViewAlbum", "btnDownAlbum", "lstAlbum", "selall", "btnGuide",
      "ctrlFilter", "mTxtFindAlbum", "mEdtFilter", "btnFilterFind", "btnFilterClear", "tileLay"}},
    {"pageSetting.xml",
     {"lblOptionBasic", "lblImageSavePath", "edtImageSavePath", "btnSelSavePath", "btnOpenSavePath",
      "btnShowLog", "btnClearLog", "chkAutoNumber", "chkShowPreview", "chkOnlyDownUrl", "chkAutoShutdown",
      "cmbLang", "lblOptionDown", "chkOnlyNewAlbum", "edtAlbumDays", "lblAlbumDays", "chkOnlyNewPhoto",
      "edtPhotoDays", "lblPhotoDays", "chkDownUnique", "btnViewDownHis", "btnClearDownHis", "lblMaxAlbum1",
      "edtMaxAlbum", "lblMaxAlbum2", "edtParams", "lblParams", "lblImageLimit", "edtMinWidth", "edtMinHeight",
      "lblOptionAdvance", "lblDownMode", "cmbDownMode", "lblTimeoutSec1", "cmbTimeoutSec", "lblTimeoutSec2",
      "lblSleepMilliSec1", "cmbSleepMilliSec", "lblSleepMilliSec2"}},
    {"pageAbout.xml", {"txtFAQ", "txtTitleHelp", "btnViewHelp", "txtTitleRC", "btnAds1"}},
    {"pageWatch.xml",
     {"pageWatchRoot", "lblWatchInput", "txtWatchInput", "lblWatchEvery", "cmbWatchEvery", "btnWatchAdd",
      "txtWatchNote", "lstWatch", "txtWatchHint"}},
    {"watchitem.xml",
     {"watchNew", "watchInput", "watchState", "watchResult", "watchRuns", "btnWatchRun", "btnWatchPause",
      "btnWatchFolder", "btnWatchRemove"}},
    {"item.xml", {"itemPre", "itemCheck", "itemNum", "itemDate", "itemName"}},
    {"menu.xml",
     {"menuSetting", "menutxtSetting", "menuCheckUpdate", "menutxtUpdate", "menuViewHome", "menutxtHome",
      "menuEmailme", "menutxtMailMe", "menuExit", "menutxtExit"}},
    {"menulist.xml",
     {"menuShowFilter", "checkShowFilter", "menuCopyUrl", "menutxtCopyUrl", "menuOpenUrl", "menutxtOpenUrl",
      "menuSortbyNo", "menutxtSortByNo", "menuSortbyName", "menutxtSortByName", "menuSortbyNum",
      "menutxtSortByCounts", "menuSortbyDate", "menutxtSortByTime", "menuDownPause", "menutxtPause",
      "menuDownGoon", "menutxtContinue", "menuDownStop", "menutxtStop"}},
    {"menushare.xml",
     {"menuShare2QZ", "menuShare2WC", "menuShare2WB", "menuShare2TQ", "menuShare2DB", "menuShare2RR",
      "menuShare2KX"}},
    {"qdlg.xml", {"txtQuestion", "edtAnswer", "edtVerify", "btnVerify", "btnOK", "btnCancel", "CancleBtn"}},
};

// Names of every control below `root`, counted (custom page elements are built
// empty here, so each layout is looked at on its own).
void CountNames(const QWidget* root, QMap<QString, int>* counts) {
  // Recurses only through QWidget children. A child that is both a Control and a QWidget is
  // counted and then descended into; controls with empty names are skipped.
  for (const QObject* child : root->children()) {
    if (const auto* c = qobject_cast<const Control*>(child)) {
      if (!c->Name().isEmpty()) ++(*counts)[c->Name()];
    }
    if (const auto* w = qobject_cast<const QWidget*>(child)) CountNames(w, counts);
  }
}

TEST(SkinLayouts, EveryLayoutBuildsWithItsBoundNamesOnceEach) {
  // Each layout gets its own host, manager and log, so names from one layout never count against
  // another.
  for (const LayoutNames& layout : kBound) {
    // Collects log output only for this iteration; the lines are checked after the layout is built
    // and painted.
    CapturedLog log;
    QWidget host;
    PaintManager manager(&host);
    // With no page factory passed, custom elements are left unbuilt and reported in the log, which
    // the check at the end tolerates.
    Control* root = LayoutBuilder::Build(QLatin1String(layout.file), &manager, nullptr, &host);
    ASSERT_NE(root, nullptr) << layout.file;
    // Uses 780x460 when the layout declares no window size, so every layout is placed and painted
    // at a real size.
    host.resize(manager.window_size.isEmpty() ? QSize(780, 460) : manager.window_size);
    root->PlaceAt(host.rect());
    host.show();
    Grab(&host);  // paints every image the layout names
    for (const char* name : layout.names) {
      EXPECT_NE(manager.FindControl(QLatin1String(name)), nullptr) << layout.file << ": " << name;
    }
    QMap<QString, int> counts;
    // Counting starts from the host, so the root control and everything below it are included.
    CountNames(&host, &counts);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
      // The only name allowed twice is btnCancel in qdlg.xml; every other counted name must appear
      // exactly once.
      const bool cancel = QLatin1String(layout.file) == QLatin1String("qdlg.xml") && it.key() == QLatin1String("btnCancel");
      EXPECT_EQ(it.value(), cancel ? 2 : 1) << layout.file << ": " << it.key().toStdString();
    }
    // Only the custom elements (the pages of "main.xml", the browser of "pageWeb.xml")
    // are left to the windows' factories; nothing else may be reported.
    for (const QString& line : log.Lines()) {
      // A line is tolerated only for main.xml when it reports an unknown element starting with
      // "<page", or for pageWeb.xml when it reports an unknown <web>. Any other line in any layout
      // fails the test.
      const bool custom = (QLatin1String(layout.file) == QLatin1String("main.xml") &&
                           line.contains(QLatin1String("unknown element <page"))) ||
                          (QLatin1String(layout.file) == QLatin1String("pageWeb.xml") &&
                           line.contains(QLatin1String("unknown element <web>")));
      EXPECT_TRUE(custom) << layout.file << ": " << line.toStdString();
    }
  }
}

// Builds main.xml with a real page factory, so the custom pages are built too. Then it checks the
// frame attributes and the initial selection, visibility, text and class names.
TEST(SkinLayouts, StartStateOfTheAlbumPageAndTheFrame) {
  CapturedLog log;
  QWidget host;
  PaintManager manager(&host);
  // Because the page factory supplies the custom elements, no unknown-element lines are expected
  // here, unlike the per-layout test.
  PageFactory pages(&manager);
  Control* root = LayoutBuilder::Build(QStringLiteral("main.xml"), &manager, &pages, &host);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(manager.window_size, QSize(800, 590));
  // Small enough for a small screen at scale 2; the header still holds its
  // tabs and caption buttons there.
  EXPECT_EQ(manager.min_size, QSize(620, 420));
  EXPECT_EQ(manager.caption, (Quad{0, 0, 0, 90}));
  EXPECT_EQ(manager.round_corner, QSize(5, 5));
  // The tab layout starts on index 1, while btnDownPage starts selected and btnLoginPage does not.
  EXPECT_EQ(qobject_cast<TabLayout*>(manager.FindControl(QStringLiteral("tabSwitch")))->GetCurSel(), 1);
  EXPECT_TRUE(qobject_cast<Option*>(manager.FindControl(QStringLiteral("btnDownPage")))->IsSelected());
  EXPECT_FALSE(qobject_cast<Option*>(manager.FindControl(QStringLiteral("btnLoginPage")))->IsSelected());
  // These three controls start hidden.
  EXPECT_FALSE(manager.FindControl(QStringLiteral("restorebtn"))->IsVisible());
  EXPECT_FALSE(manager.FindControl(QStringLiteral("ctrlFilter"))->IsVisible());
  EXPECT_FALSE(manager.FindControl(QStringLiteral("btnViewDownHis"))->IsVisible());
  EXPECT_EQ(manager.FindControl(QStringLiteral("lblTitle"))->Text(), QStringLiteral("Revuziru"));
  EXPECT_EQ(manager.FindControl(QStringLiteral("lblVersion"))->Text(), QStringLiteral("2019"));
  EXPECT_EQ(manager.FindControl(QStringLiteral("btnLoginPage"))->ToolTip(),
            QStringLiteral("如果所需要下载的相册需要登录，请点开此页面登录一下"));
  // The drop box size has a width of 0 and a height of 400.
  auto* combo = qobject_cast<Combo*>(manager.FindControl(QStringLiteral("cmbInput")));
  EXPECT_EQ(combo->DropBoxSize(), QSize(0, 400));
  // The tile layout has an item width of 150 and height of 0, and it must own a vertical scroll
  // bar.
  auto* tiles = qobject_cast<TileLayout*>(manager.FindControl(QStringLiteral("tileLay")));
  EXPECT_EQ(tiles->ItemSize(), QSize(150, 0));
  EXPECT_NE(tiles->VerticalScrollBar(), nullptr);
  // The "web" control exists only once the page factory has built the pages; its class name is
  // ActiveXUI.
  EXPECT_EQ(manager.FindControl(QStringLiteral("web"))->ClassName(), QStringLiteral("ActiveXUI"));
  // The bkimage attribute keeps the value written in the layout, here a URL string.
  EXPECT_EQ(manager.FindControl(QStringLiteral("btnPromotion"))->GetAttribute(QStringLiteral("bkimage")),
            QStringLiteral("https://rivadov.example/"));
  // Class names the caption rule looks at.
  EXPECT_EQ(manager.FindControl(QStringLiteral("closebtn"))->ClassName(), QStringLiteral("ButtonUI"));
  // Option and label controls report their own class names, separate from ButtonUI.
  EXPECT_EQ(manager.FindControl(QStringLiteral("btnHelpPage"))->ClassName(), QStringLiteral("OptionUI"));
  EXPECT_EQ(manager.FindControl(QStringLiteral("lblTitle"))->ClassName(), QStringLiteral("LabelUI"));
}

}  // namespace
}  // namespace rivadov
