// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/paint_manager.h"

#include "toolkit/accessibility.h"
#include "toolkit/button.h"
#include "toolkit/control.h"
#include "toolkit/fonts.h"
#include "toolkit/skin_archive.h"

#include <QMetaObject>
#include <QWidget>

#include <algorithm>

namespace rivadov {

PaintManager::PaintManager(QWidget* host) : host_(host), fonts_(std::make_shared<FontTable>()) {
  InstallFontSubstitutes();
  InstallControlAccessibility();
}

PaintManager::~PaintManager() = default;

std::shared_ptr<SkinArchive> PaintManager::Archive() const {
  return archive_ ? archive_ : DefaultSkinArchive();
}

void PaintManager::SetDefaultAttributes(const QString& element, const QString& list) {
  defaults_.insert(element, list);
}

QString PaintManager::DefaultAttributes(const QString& element) const {
  return defaults_.value(element);
}

void PaintManager::SetRoot(Control* root) { root_ = root; }

Control* PaintManager::FindControl(const QString& name) const {
  auto it = names_.constFind(name);
  if (it == names_.constEnd()) return nullptr;
  for (const QPointer<Control>& c : *it) {
    if (c && c->Manager() == this && c->Name() == name) return c;
  }
  return nullptr;
}

Control* PaintManager::ControlAt(const QPoint& host_point) const {
  if (!host_) return nullptr;
  QWidget* w = host_->childAt(host_point);
  while (w && w != host_) {
    if (auto* c = qobject_cast<Control*>(w)) return c;
    w = w->parentWidget();
  }
  return nullptr;
}

QList<Option*> PaintManager::OptionGroup(const QString& group) const {
  QList<Option*> out;
  for (const QPointer<Option>& o : groups_.value(group)) {
    if (o && o->Manager() == this) out << o;
  }
  return out;
}

void PaintManager::AddNotifier(INotify* notifier) {
  if (notifier && std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
    notifiers_.push_back(notifier);
  }
}

void PaintManager::RemoveNotifier(INotify* notifier) {
  notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void PaintManager::SendNotify(Control* sender, const QString& type, std::intptr_t wParam,
                              std::intptr_t lParam, bool posted) {
  TNotify msg{type, sender, wParam, lParam};
  if (!posted) {
    Deliver(msg);
    return;
  }
  const bool had_sender = sender != nullptr;
  QPointer<Control> guard(sender);
  QMetaObject::invokeMethod(
      this,
      [this, msg, had_sender, guard]() {
        if (had_sender && (!guard || guard->IsRemoved())) return;
        Deliver(msg);
      },
      Qt::QueuedConnection);
}

void PaintManager::Deliver(const TNotify& msg) {
  // A receiver may remove itself while handling; walk a copy.
  const std::vector<INotify*> receivers = notifiers_;
  for (INotify* n : receivers) {
    if (std::find(notifiers_.begin(), notifiers_.end(), n) != notifiers_.end()) n->Notify(msg);
  }
}

void PaintManager::RegisterName(Control* control, const QString& name) {
  if (name.isEmpty()) return;
  auto& list = names_[name];
  list.removeAll(QPointer<Control>());
  if (!list.contains(control)) list.append(control);
}

void PaintManager::UnregisterName(Control* control, const QString& name) {
  auto it = names_.find(name);
  if (it == names_.end()) return;
  it->removeAll(QPointer<Control>(control));
  it->removeAll(QPointer<Control>());
  if (it->isEmpty()) names_.erase(it);
}

void PaintManager::RegisterOption(Option* option, const QString& group) {
  if (group.isEmpty()) return;
  auto& list = groups_[group];
  list.removeAll(QPointer<Option>());
  if (!list.contains(option)) list.append(option);
}

void PaintManager::UnregisterOption(Option* option, const QString& group) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  it->removeAll(QPointer<Option>(option));
  it->removeAll(QPointer<Option>());
}

}  // namespace rivadov
