// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SkinWindow: a skinned top-level window built from one layout file. It owns
// the paint manager and the control tree, receives every notification of its
// controls in Notify, offers its creation callback (CreateControl) to the builder
// for custom element names, and gives the window attributes of the layout
// (size, minimum size, caption strip, round corners).
//
// Subclasses name the layout (GetSkinFile), override Notify and CreateControl, and
// may override InitWindow (after the tree is built) and IsCaptionPoint.
//
//   class AnswerDialog : public SkinWindow {
//     QString GetSkinFile() const override { return "qdlg.xml"; }
//     void Notify(const Notification& msg) override { ... }
//   };
//   AnswerDialog dlg(parent); dlg.Create(); dlg.CenterWindow(); dlg.ShowModal();

#include "toolkit/layout_builder.h"
#include "toolkit/notify.h"
#include "toolkit/paint_manager.h"

#include <QWidget>

#include <memory>

class QEventLoop;

namespace rivadov {

class Control;
class SkinArchive;

class SkinWindow : public QWidget, public INotify, public BuilderCallback {
  Q_OBJECT

 public:
  explicit SkinWindow(QWidget* parent = nullptr);
  ~SkinWindow() override;

  virtual QString GetSkinFile() const = 0;
  // Window class name, for tracing ("ColorSkinWindow", "MenuWnd", ...).
  virtual QString GetWindowClassName() const { return QStringLiteral("SkinWindow"); }

  // Builds the layout (once) and sizes the window from it. False when no tree could
  // be built; the window then stays empty at the layout's size when that was read.
  bool Create();
  bool IsCreated() const { return created_; }

  PaintManager& GetPaintManager() { return manager_; }
  Control* Root() const { return manager_.Root(); }
  Control* FindControl(const QString& name) const { return manager_.FindControl(name); }
  // Deepest visible control at a point of the window (client coordinates).
  Control* ControlAt(const QPoint& point) const { return manager_.ControlAt(point); }

  QRect CaptionRect() const;          // the caption strip (client coordinates)
  QSize RoundCorner() const { return manager_.round_corner; }
  // The caption rule: a point of the caption strip counts as caption when the
  // control under it exists and is no button, option or text.
  virtual bool IsCaptionPoint(const QPoint& point) const;

  // Centres over the parent window, else over the screen.
  void CenterWindow();
  // Shows the window modally and returns the code given to Close.
  int ShowModal();
  // Closes the window; ends ShowModal with the code.
  void Close(int code = 0);

  // Creation callback: nothing by default (the toolkit builds its own elements).
  Control* CreateControl(const QString& element) override;
  void Notify(const Notification& msg) override;

 protected:
  // Called once after the tree was built, before the window is shown.
  virtual void InitWindow() {}
  // Window shape from the round corners (a mask); menus may override.
  virtual void UpdateWindowShape();

  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  PaintManager manager_;
  bool created_ = false;
  bool initSent_ = false;
  QEventLoop* modalLoop_ = nullptr;
  int modalResult_ = 0;
};

}  // namespace rivadov
