// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Control: the base of every element of a layout. A Control is a QWidget that
// paints itself from its attributes (background colour and image, border, state
// images and text in subclasses) and is placed by its parent container following
// the layout rules (fixed or flexible sizes, padding, float with pos).
//
// Positions given to and taken from GetPos/SetPos are in the coordinates of the
// window (the paint manager's host), as the layouts and window code think of them.

#include "toolkit/attributes.h"
#include "toolkit/paint_manager.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rivadov {

class FontTable;
class SkinArchive;

enum class AttributeResult { kOk, kUnknown, kBadValue };

class Control : public QWidget {
  Q_OBJECT

 public:
  explicit Control(QWidget* parent = nullptr);
  ~Control() override;

  // Toolkit class name ("ControlUI", "ButtonUI", "OptionUI", "TextUI", ...).
  virtual QString ClassName() const { return QStringLiteral("ControlUI"); }

  // Attaches this control and its subtree to a manager (registers names, options).
  virtual void SetManager(PaintManager* manager);
  PaintManager* Manager() const { return manager_; }
  // True once the control was removed from its container (it is deleted soon).
  bool IsRemoved() const { return removed_; }
  void MarkRemoved();

  QString Name() const { return name_; }
  void SetName(const QString& name);

  virtual QString Text() const { return text_; }
  virtual void SetText(const QString& text);

  QString ToolTip() const { return toolTip(); }
  void SetToolTip(const QString& tip) { setToolTip(tip); }

  QString UserData() const { return userData_; }
  void SetUserData(const QString& data) { userData_ = data; }

  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }

  // Own visibility flag (a control inside a hidden container keeps its flag).
  bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool IsEnabled() const { return isEnabled(); }
  void SetEnabled(bool enabled);

  // Rectangle in window coordinates; SetPos moves the control there (its
  // container's next layout pass places it again, which calls the size handlers).
  QRect GetPos() const;
  void SetPos(const QRect& window_rect);

  // Attributes by name, as in layout files. GetAttribute answers the value last
  // set under that name (text, name and tooltip answer the current values).
  AttributeResult SetAttribute(const QString& name, const QString& value);
  QString GetAttribute(const QString& name) const;
  // Applies a list `name="value" name2="value2"`; unknown names are skipped.
  void ApplyAttributeList(const QString& list);

  // Called with the control whenever its container places it (size or position
  // change) and when SetPos moves it; a handler may move the control again.
  using SizeHandler = std::function<void(Control&)>;
  int AddSizeHandler(SizeHandler handler);
  void RemoveSizeHandler(int id);

  // Layout inputs.
  int FixedWidth() const { return fixedWidth_; }
  int FixedHeight() const { return fixedHeight_; }
  void SetFixedWidth(int w);
  void SetFixedHeight(int h);
  QSize MinSize() const { return minSize_; }
  QSize MaxSize() const { return maxSize_; }
  bool IsFloat() const { return float_; }
  Quad FloatPos() const { return pos_; }
  Quad Padding() const { return padding_; }
  // Height the content needs at a width, for flexible controls in scrolling
  // columns and tile rows (0: none in particular).
  virtual int ContentHeight(int width) const;

  // Places the control inside its parent (parent coordinates); lays out children
  // and calls the size handlers.
  void PlaceAt(const QRect& parent_rect);
  // Lays the children out again (containers).
  virtual void Relayout() {}
  // Asks the parent container to lay out again (coalesced, after the current event).
  void NeedParentUpdate();

  // Font of this control (its `font` number in its layout's table).
  QFont ControlFont() const;
  void SetFontTable(std::shared_ptr<FontTable> fonts) { fonts_ = std::move(fonts); }
  std::shared_ptr<FontTable> Fonts() const;
  const SkinArchive* Archive() const;
  // Draws an image attribute value into this control's rectangle.
  bool DrawImage(QPainter& painter, const QString& image) const;

  // Called by the builder after the element's children were added.
  virtual void OnBuilt() {}

  // Plain text for assistive technology.
  virtual QString AccessibleText() const;

  // Hot: lit as under the pointer (buttons, combo boxes and list rows are;
  // see LightOnHover), or the item the arrow keys reached in a menu.
  bool IsHot() const { return hot_; }
  // Lights the control or puts it out, repainting it on a change.
  void SetHot(bool hot);

 protected:
  virtual AttributeResult ApplyAttribute(const QString& name, const QString& value);

  void paintEvent(QPaintEvent* event) override;
  virtual void PaintBackground(QPainter& painter);
  virtual void PaintStatusImage(QPainter& painter);
  virtual void PaintText(QPainter& painter);
  virtual void PaintBorder(QPainter& painter);
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  // From now on the control is hot while the pointer is over it, and is
  // repainted as the pointer comes and goes.
  void LightOnHover() { lightOnHover_ = true; }
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

  // Sends a notification of this control (its sender is set here).
  void Notify(const QString& type, bool posted = false);
  void Notify(Notification msg, bool posted = false);
  // "itemselect": the selection of a list or combo box moved from
  // `previousIndex` to `index`.
  void NotifyItemSelect(int index, int previousIndex);
  void RunSizeHandlers();

  QColor bkColor_;
  QColor bkColor2_;
  QColor borderColor_;
  Quad borderSize_;
  QString bkImage_;
  int font_ = -1;
  bool contextMenu_ = false;

 private:
  QPointer<PaintManager> manager_;
  std::shared_ptr<FontTable> fonts_;
  QString name_;
  QString text_;
  QString userData_;
  std::intptr_t tag_ = 0;
  bool visible_ = true;
  bool removed_ = false;
  bool hot_ = false;
  bool lightOnHover_ = false;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
  QSize minSize_{0, 0};
  QSize maxSize_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  bool float_ = false;
  Quad pos_;
  Quad padding_;
  QHash<QString, QString> attributes_;
  std::vector<std::pair<int, SizeHandler>> sizeHandlers_;
  int nextHandlerId_ = 1;
  bool inSizeHandler_ = false;
  QSize laidOutSize_{-1, -1};
};

}  // namespace rivadov
