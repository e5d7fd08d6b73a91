// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The paint manager of one window (or menu): the control tree's registry. It holds
// the window attributes of its layout, the font table, the default attributes per
// element name, the skin archive, the name index for FindControl, the option groups,
// and the notification receivers.

#include "toolkit/attributes.h"
#include "toolkit/notify.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QWidget;

namespace rivadov {

class Control;
class FontTable;
class Option;
class SkinArchive;

class PaintManager : public QObject {
  Q_OBJECT

 public:
  // `host` is the window widget the tree lives in (may be null for trees built
  // without a window, for example in tests).
  explicit PaintManager(QWidget* host = nullptr);
  ~PaintManager() override;

  QWidget* Host() const { return host_; }

  // Skin archive the layouts and images come from; the default archive when unset.
  void SetArchive(std::shared_ptr<SkinArchive> archive) { archive_ = std::move(archive); }
  std::shared_ptr<SkinArchive> Archive() const;

  // Window attributes of the layout (set by the builder from the Window element).
  QSize window_size;     // size
  QSize min_size;        // mininfo
  Quad size_box;         // sizebox
  Quad caption;          // caption: left and right insets, top and bottom of the strip
  QSize round_corner;    // roundcorner

  // Fonts of the window's main layout (a layout without fonts of its own uses them).
  std::shared_ptr<FontTable> Fonts() const { return fonts_; }
  void SetFonts(std::shared_ptr<FontTable> fonts) { fonts_ = std::move(fonts); }

  // Attribute lists of Default elements, by element name ("VScrollBar", "Button").
  void SetDefaultAttributes(const QString& element, const QString& list);
  QString DefaultAttributes(const QString& element) const;

  // The root of the window's tree (set by the window after building).
  void SetRoot(Control* root);
  Control* Root() const { return root_; }

  // First control registered under the name that still belongs to this manager.
  Control* FindControl(const QString& name) const;
  // Deepest visible control at a point of the host widget.
  Control* ControlAt(const QPoint& host_point) const;

  // Options of one group, in registration order.
  QList<Option*> OptionGroup(const QString& group) const;

  void AddNotifier(INotify* notifier);
  void RemoveNotifier(INotify* notifier);
  // Delivers to every receiver: at once (sync), or after the current event (posted).
  // A posted notification whose sender was destroyed or removed meanwhile is dropped.
  void SendNotify(const Notification& msg, bool posted = false);
  // A notification that carries nothing but its type.
  void SendNotify(Control* sender, const QString& type, bool posted = false);

  // Registry upkeep; called by controls.
  void RegisterName(Control* control, const QString& name);
  void UnregisterName(Control* control, const QString& name);
  void RegisterOption(Option* option, const QString& group);
  void UnregisterOption(Option* option, const QString& group);

 private:
  void Deliver(const Notification& msg);

  QWidget* host_;
  std::shared_ptr<SkinArchive> archive_;
  std::shared_ptr<FontTable> fonts_;
  QHash<QString, QString> defaults_;
  QPointer<Control> root_;
  // The controls of each name, in the order they took it: FindControl gives
  // the first. Thousands of album tiles share their parts' names, so taking
  // and giving up a name must not cost more as they grow in number.
  struct NamedControls {
    std::map<quint64, QPointer<Control>> byOrder;
    QHash<const Control*, quint64> orderOf;
  };
  QHash<QString, NamedControls> names_;
  quint64 nextNameOrder_ = 0;
  QHash<QString, QList<QPointer<Option>>> groups_;
  std::vector<INotify*> notifiers_;
};

}  // namespace rivadov
