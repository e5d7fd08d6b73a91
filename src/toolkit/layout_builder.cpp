// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/layout_builder.h"

#include "platform/xml_nesting.h"
#include "toolkit/widget_slot.h"
#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/container.h"
#include "toolkit/edit.h"
#include "toolkit/fonts.h"
#include "toolkit/label.h"
#include "toolkit/list.h"
#include "toolkit/paint_manager.h"
#include "toolkit/skin_archive.h"
#include "toolkit/toolkit_log.h"

#include <tinyxml.h>

#include <memory>
#include <string_view>

namespace rivadov {
namespace {

// A null pointer from TinyXML becomes an empty string.
QString Utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

// Names are matched exactly, case included; ActiveX builds a WidgetSlot. Null means the name is
// not built in, so the caller may ask the callback.
Control* CreateBuiltin(const QString& name) {
  if (name == QLatin1String("Control")) return new Control;
  if (name == QLatin1String("Container")) return new Container;
  if (name == QLatin1String("VerticalLayout")) return new VerticalLayout;
  if (name == QLatin1String("HorizontalLayout")) return new HorizontalLayout;
  if (name == QLatin1String("TabLayout")) return new TabLayout;
  if (name == QLatin1String("TileLayout")) return new TileLayout;
  if (name == QLatin1String("Label")) return new Label;
  if (name == QLatin1String("Text")) return new Text;
  if (name == QLatin1String("Button")) return new Button;
  if (name == QLatin1String("Option")) return new Option;
  if (name == QLatin1String("CheckBox")) return new CheckBox;
  if (name == QLatin1String("Edit")) return new Edit;
  if (name == QLatin1String("Combo")) return new Combo;
  if (name == QLatin1String("List")) return new List;
  if (name == QLatin1String("ListHeader")) return new ListHeader;
  if (name == QLatin1String("ListHeaderItem")) return new ListHeaderItem;
  if (name == QLatin1String("ListContainerElement")) return new ListContainerElement;
  if (name == QLatin1String("ActiveX")) return new WidgetSlot;
  return nullptr;
}

// One Builder serves one layout. It holds the label used in messages, the target manager, the
// optional callback and the font table of this file.
class Builder {
 public:
  Builder(const QString& label, PaintManager* manager, BuilderCallback* callback)
      : label_(label), manager_(manager), callback_(callback) {}

  Control* Run(const QByteArray& xml, QWidget* parent) {
    // TinyXML steps over a character by the length its first byte announces, so a
    // malformed sequence swallows the bytes after it (a quote, a "<", at the end
    // of the text even the terminating NUL and what lies beyond). Qt's decoder
    // turns each malformed sequence into U+FFFD first.
    const QByteArray wellFormed = QString::fromUtf8(xml).toUtf8();
    // TinyXML descends one call per level: a layout nested deeper than any real
    // one would overflow the stack, so it is refused unread.
    if (!XmlNestingWithinLimit(std::string_view(wellFormed.constData(), static_cast<size_t>(wellFormed.size())))) {
      // Row 0 marks a message with no row.
      Report(0, QStringLiteral("nested deeper than %1 levels; nothing is built").arg(kXmlNestingLimit));
      return nullptr;
    }
    TiXmlDocument doc;
    doc.Parse(wellFormed.constData(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
      Report(doc.ErrorRow(), QStringLiteral("not well-formed XML: %1").arg(Utf8(doc.ErrorDesc())));
      return nullptr;
    }
    TiXmlElement* top = doc.RootElement();
    if (!top) {
      Report(0, QStringLiteral("no element"));
      return nullptr;
    }
    Control* root = nullptr;
    // Under Window, children are taken in document order. Font and Default elements only affect
    // the root when they come before it, because BuildElement reads the defaults and the font
    // table at the moment it builds.
    if (Utf8(top->Value()) == QLatin1String("Window")) {
      ReadWindow(top);
      for (TiXmlElement* e = top->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const QString name = Utf8(e->Value());
        if (name == QLatin1String("Font")) {
          ReadFont(e);
        } else if (name == QLatin1String("Default")) {
          ReadDefault(e);
        } else if (!root) {
          root = BuildElement(e);
        } else {
          // Only the first control child is built; any later one is reported and left unbuilt.
          Report(e->Row(), QStringLiteral("a second root control <%1> is ignored").arg(name));
        }
      }
    } else {
      // A layout without Window builds its top element directly. It has no window attributes and
      // no fonts of its own, but it still uses defaults already registered with the manager.
      root = BuildElement(top);
    }
    if (!root) {
      // Reached when the only control element was unknown, or when a Window held only Font and
      // Default elements.
      Report(0, QStringLiteral("no control could be built"));
      return nullptr;
    }
    if (parent) {
      // Qt hides a widget whose parent changes, so visibility is set again from IsVisible through
      // the QWidget base directly.
      root->setParent(parent);
      root->QWidget::setVisible(root->IsVisible());
    }
    return root;
  }

 private:
  // Gives "layout NAME:ROW: text" when a row is known, and "layout NAME: text" otherwise.
  void Report(int row, const QString& text) {
    ToolkitLog(row > 0 ? QStringLiteral("layout %1:%2: %3").arg(label_).arg(row).arg(text)
                       : QStringLiteral("layout %1: %2").arg(label_, text));
  }

  // Each known attribute is parsed straight into the manager. An unknown one is reported and
  // skipped by continue, so it never also gets a bad-value message.
  void ReadWindow(TiXmlElement* e) {
    for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
      const QString name = Utf8(a->Name());
      const QString value = Utf8(a->Value());
      bool ok = true;
      if (name == QLatin1String("size")) ok = ParseSize(value, &manager_->window_size);
      else if (name == QLatin1String("mininfo")) ok = ParseSize(value, &manager_->min_size);
      else if (name == QLatin1String("sizebox")) ok = ParseQuad(value, &manager_->size_box);
      else if (name == QLatin1String("caption")) ok = ParseQuad(value, &manager_->caption);
      else if (name == QLatin1String("roundcorner")) ok = ParseSize(value, &manager_->round_corner);
      else {
        Report(e->Row(), QStringLiteral("unknown attribute '%1' of <Window>").arg(name));
        continue;
      }
      if (!ok) Report(e->Row(), QStringLiteral("bad value '%1' of '%2' in <Window>").arg(value, name));
    }
  }

  void ReadFont(TiXmlElement* e) {
    // Defaults used when the element omits them: SimSun at 12 pixels, plain style, not default.
    QString family = QStringLiteral("SimSun");
    int size = 12;
    bool bold = false, italic = false, underline = false, is_default = false;
    for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
      const QString name = Utf8(a->Name());
      const QString value = Utf8(a->Value());
      bool ok = true;
      if (name == QLatin1String("name")) family = value;
      else if (name == QLatin1String("size")) ok = ParseInt(value, &size) && size > 0;
      else if (name == QLatin1String("bold")) ok = ParseBool(value, &bold);
      else if (name == QLatin1String("italic")) ok = ParseBool(value, &italic);
      else if (name == QLatin1String("underline")) ok = ParseBool(value, &underline);
      else if (name == QLatin1String("default")) ok = ParseBool(value, &is_default);
      else {
        Report(e->Row(), QStringLiteral("unknown attribute '%1' of <Font>").arg(name));
        continue;
      }
      if (!ok) Report(e->Row(), QStringLiteral("bad value '%1' of '%2' in <Font>").arg(value, name));
    }
    // All Font elements of this file go into one table, created on the first of them, so they are
    // numbered from 0 in file order.
    if (!fonts_) fonts_ = std::make_shared<FontTable>();
    fonts_->Add(family, size, bold, italic, underline, is_default);
    // The window's own layout gives the window its fonts.
    if (manager_->Fonts()->Count() == 0 || manager_->Fonts() == fonts_) manager_->SetFonts(fonts_);
  }

  void ReadDefault(TiXmlElement* e) {
    const char* name = e->Attribute("name");
    const char* value = e->Attribute("value");
    // Both attributes are required; otherwise nothing is registered.
    if (!name || !value) {
      Report(e->Row(), QStringLiteral("<Default> needs 'name' and 'value'"));
      return;
    }
    manager_->SetDefaultAttributes(Utf8(name), Utf8(value));
  }

  // Built-in names are tried before the callback, so the callback only sees names that are not
  // built in.
  Control* BuildElement(TiXmlElement* e) {
    const QString element = Utf8(e->Value());
    Control* c = CreateBuiltin(element);
    if (!c && callback_) c = callback_->CreateControl(element);
    if (!c) {
      Report(e->Row(), QStringLiteral("unknown element <%1> is skipped").arg(element));
      return nullptr;
    }
    // The manager and font table are set before any attribute, so attributes that depend on them
    // can use them.
    c->SetManager(manager_);
    if (fonts_) c->SetFontTable(fonts_);
    const QString defaults = manager_->DefaultAttributes(element);
    // Defaults registered for this element name are applied first, so the element's own attributes
    // override them.
    if (!defaults.isEmpty()) c->ApplyAttributeList(defaults);
    for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
      const QString name = Utf8(a->Name());
      const QString value = Utf8(a->Value());
      // A faulty attribute is reported and the control is still built with the rest.
      switch (c->SetAttribute(name, value)) {
        case AttributeResult::kOk: break;
        case AttributeResult::kUnknown:
          Report(e->Row(), QStringLiteral("unknown attribute '%1' of <%2>").arg(name, element));
          break;
        case AttributeResult::kBadValue:
          Report(e->Row(), QStringLiteral("bad value '%1' of '%2' in <%3>").arg(value, name, element));
          break;
      }
    }
    // Only a Container takes children. Children of other controls are reported and skipped, and a
    // child that cannot be built is left out.
    auto* container = qobject_cast<Container*>(c);
    for (TiXmlElement* child = e->FirstChildElement(); child; child = child->NextSiblingElement()) {
      if (!container) {
        Report(child->Row(), QStringLiteral("<%1> holds no children; <%2> is skipped")
                                 .arg(element, Utf8(child->Value())));
        continue;
      }
      if (Control* built = BuildElement(child)) container->Add(built);
    }
    // OnBuilt runs once the control's attributes and all of its children are in place.
    c->OnBuilt();
    return c;
  }

  QString label_;
  PaintManager* manager_;
  BuilderCallback* callback_;
  std::shared_ptr<FontTable> fonts_;  // this file's own fonts, when it has any
};

}  // namespace

Control* LayoutBuilder::Build(const QString& file, PaintManager* manager,
                              BuilderCallback* callback, QWidget* parent) {
  // Layout files are read from the manager's skin archive, and any failure is logged with the file
  // name.
  std::shared_ptr<SkinArchive> archive = manager->Archive();
  if (!archive) {
    ToolkitLog(QStringLiteral("layout %1: no skin archive").arg(file));
    return nullptr;
  }
  QByteArray xml;
  QString error;
  if (!archive->Read(file, &xml, &error)) {
    ToolkitLog(QStringLiteral("layout %1: %2").arg(file, error));
    return nullptr;
  }
  return BuildXml(xml, file, manager, callback, parent);
}

Control* LayoutBuilder::BuildXml(const QByteArray& xml, const QString& label,
                                 PaintManager* manager, BuilderCallback* callback,
                                 QWidget* parent) {
  // A fresh Builder per call means one file's fonts never carry over into the next build; the
  // label only appears in messages.
  Builder builder(label, manager, callback);
  return builder.Run(xml, parent);
}

}  // namespace rivadov
