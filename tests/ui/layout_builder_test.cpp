// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/layout_builder.h"

#include "toolkit/button.h"
#include "toolkit/container.h"
#include "toolkit/fonts.h"
#include "toolkit/label.h"
#include "toolkit/paint_manager.h"
#include "ui_support.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace rivadov {
namespace {

// The fixture holds unknown attributes and elements, a bad value and a label with children. The
// builder logs each fault with its file and line and still builds every well-formed control.
TEST(LayoutBuilder, FaultsAreReportedAndTheRestIsBuilt) {
  CapturedLog log;
  QWidget host;
  PaintManager manager(&host);
  std::unique_ptr<Control> root(
      LayoutBuilder::BuildXml(ReadFixture(QStringLiteral("faulty_layout.xml")), QStringLiteral("faulty_layout.xml"), &manager));
  ASSERT_TRUE(root);
  // The window size comes from the Window element, even though that element also carries an
  // unknown attribute.
  EXPECT_EQ(manager.window_size, QSize(300, 200));
  for (const char* name : {"root", "lblOk", "btnOdd", "lblMissing", "btnMalformed", "lblParent", "btnLast"}) {
    EXPECT_NE(manager.FindControl(QLatin1String(name)), nullptr) << name;
  }
  // An unknown element is skipped with everything inside it, and a label nested in another label
  // is dropped while its parent stays.
  EXPECT_EQ(manager.FindControl(QStringLiteral("gizmo")), nullptr);
  EXPECT_EQ(manager.FindControl(QStringLiteral("lblInsideGizmo")), nullptr);
  EXPECT_EQ(manager.FindControl(QStringLiteral("lblOrphan")), nullptr);
  EXPECT_EQ(manager.FindControl(QStringLiteral("btnOdd"))->FixedHeight(), 20);  // good attributes kept

  const struct {
    const char* text;
  } expected[] = {{"faulty_layout.xml:3: unknown attribute 'glow' of <Window>"},
                  {"faulty_layout.xml:7: unknown element <Gizmo> is skipped"},
                  {"faulty_layout.xml:8: unknown attribute 'colour' of <Button>"},
                  {"faulty_layout.xml:8: bad value 'wide' of 'width' in <Button>"},
                  {"faulty_layout.xml:11: <Label> holds no children; <Label> is skipped"}};
  for (const auto& e : expected) {
    EXPECT_TRUE(log.Contains(QString::fromUtf8(e.text))) << e.text << "\n"
                                                         << log.Lines().join(QLatin1Char('\n')).toStdString();
  }
  // Exactly five lines, so no image fault is logged while the tree is built.
  EXPECT_EQ(log.Lines().size(), 5);

  // Images are resolved when painted: the missing one and the malformed string are reported.
  root->setParent(&host);
  host.resize(300, 200);
  root->PlaceAt(host.rect());
  Grab(&host);
  EXPECT_TRUE(log.Contains(QStringLiteral("'missing.png' is not in the skin archive")));
  EXPECT_TRUE(log.Contains(QStringLiteral("malformed image string")));
  root.release();  // owned by host now
}

// Build takes a name in the skin archive. A file that is not well-formed and a name the archive
// lacks both give nullptr and a log line naming the file.
TEST(LayoutBuilder, BrokenOrMissingFilesBuildNothing) {
  CapturedLog log;
  PaintManager manager;
  EXPECT_EQ(LayoutBuilder::BuildXml(ReadFixture(QStringLiteral("not_well_formed.xml")),
                                    QStringLiteral("not_well_formed.xml"), &manager),
            nullptr);
  EXPECT_TRUE(log.Contains(QStringLiteral("not_well_formed.xml")));
  EXPECT_TRUE(log.Contains(QStringLiteral("not well-formed XML")));
  EXPECT_EQ(LayoutBuilder::Build(QStringLiteral("nothing.xml"), &manager), nullptr);
  EXPECT_TRUE(log.Contains(QStringLiteral("'nothing.xml' is not in the skin archive")));
}

// A layout nested 50,000 levels deep is refused before it is read: it would
// overflow the stack.
TEST(LayoutBuilder, ADeeplyNestedLayoutBuildsNothing) {
  CapturedLog log;
  PaintManager manager;
  QByteArray deep;
  // Fifty thousand opening tags, then as many closing tags, make well-formed XML, so the refusal
  // comes from the depth alone.
  for (int i = 0; i < 50000; ++i) deep += "<VerticalLayout>";
  for (int i = 0; i < 50000; ++i) deep += "</VerticalLayout>";
  EXPECT_EQ(LayoutBuilder::BuildXml(deep, QStringLiteral("deep.xml"), &manager), nullptr);
  // A single log line shows that nothing in the tree was built or reported before the refusal.
  ASSERT_EQ(log.Lines().size(), 1) << log.Lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(log.Contains(QStringLiteral("layout deep.xml: nested deeper than")));
}

// Records every element name the builder asks about. It creates a Container only for pageCustom
// and returns nullptr for any other name.
class Factory : public BuilderCallback {
 public:
  Control* CreateControl(const QString& element) override {
    asked << element;
    return element == QLatin1String("pageCustom") ? new Container : nullptr;
  }
  QStringList asked;
};

// A malformed UTF-8 byte must not take the byte after it along: here the quote
// that ends the value, which would leave the element unreadable.
TEST(LayoutBuilder, MalformedBytesBecomeReplacementCharactersAndTakeNothingAlong) {
  CapturedLog log;
  PaintManager manager;
  std::unique_ptr<Control> root(LayoutBuilder::BuildXml(
      QByteArray("<VerticalLayout name=\"root\"><Label name=\"lbl\" text=\"x\xCE\"/>"
                 "<Label name=\"cut\" text=\"\xF0\x9F\"/></VerticalLayout>\xE4"),
      QStringLiteral("malformed.xml"), &manager));
  // The stray byte after the closing tag does not stop the build; if it does, the log is printed.
  ASSERT_TRUE(root) << log.Lines().join(QLatin1Char('\n')).toStdString();
  ASSERT_NE(manager.FindControl(QStringLiteral("lbl")), nullptr);
  // The malformed byte becomes one replacement character and the closing quote survives, so the
  // value ends as 'x' plus U+FFFD.
  EXPECT_EQ(manager.FindControl(QStringLiteral("lbl"))->Text(), QStringLiteral("x\uFFFD"));
  ASSERT_NE(manager.FindControl(QStringLiteral("cut")), nullptr);
  // A cut-off sequence that opens a value must still give a replacement character there and leave
  // the element readable.
  EXPECT_TRUE(manager.FindControl(QStringLiteral("cut"))->Text().startsWith(QChar(0xFFFD)));
}

TEST(LayoutBuilder, OwnFontsAndTheCreationCallback) {
  CapturedLog log;
  PaintManager manager;
  // One font is put into the window's table first, at 9 pixels, to check that the layout's fonts
  // neither replace it nor join it.
  manager.Fonts()->Add(QStringLiteral("DejaVu Sans Mono"), 9, false, false, false, true);  // the window's
  Factory factory;
  std::unique_ptr<Control> root(LayoutBuilder::BuildXml(ReadFixture(QStringLiteral("own_fonts.xml")),
                                                        QStringLiteral("own_fonts.xml"), &manager, &factory));
  ASSERT_TRUE(root);
  // The fixture must build without a single log line.
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(factory.asked, QStringList{QStringLiteral("pageCustom")});  // built-in names never asked
  // The element the callback answered is built as a Container, whose class name is ContainerUI.
  ASSERT_NE(manager.FindControl(QStringLiteral("custom")), nullptr);
  EXPECT_EQ(manager.FindControl(QStringLiteral("custom"))->ClassName(), QStringLiteral("ContainerUI"));

  const QFont first = manager.FindControl(QStringLiteral("lblFirstFont"))->ControlFont();
  EXPECT_EQ(first.family(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(first.pixelSize(), 17);
  EXPECT_TRUE(first.bold());
  // A label with no font of its own takes the layout's default of 11 pixels, not the window's 9.
  const QFont fallback = manager.FindControl(QStringLiteral("lblDefaultFont"))->ControlFont();
  EXPECT_EQ(fallback.pixelSize(), 11);
  // The window keeps its own table.
  EXPECT_EQ(manager.Fonts()->Count(), 1);
  EXPECT_EQ(manager.Fonts()->DefaultFont().pixelSize(), 9);
}

}  // namespace
}  // namespace rivadov
