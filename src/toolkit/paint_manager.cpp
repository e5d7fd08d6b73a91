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

// Fonts() is not null from the start: the manager begins with its own fresh FontTable until
// SetFonts replaces it.
PaintManager::PaintManager(QWidget* host) : host_(host), fonts_(std::make_shared<FontTable>()) {
  InstallFontSubstitutes();
  InstallControlAccessibility();
}

PaintManager::~PaintManager() = default;

std::shared_ptr<SkinArchive> PaintManager::Archive() const {
  // The fallback is taken on each call, so SetArchive(nullptr) brings back the default archive.
  return archive_ ? archive_ : DefaultSkinArchive();
}

void PaintManager::SetDefaultAttributes(const QString& element, const QString& list) {
  // A later Default element for the same name replaces the earlier list.
  defaults_.insert(element, list);
}

QString PaintManager::DefaultAttributes(const QString& element) const {
  return defaults_.value(element);
}

void PaintManager::SetRoot(Control* root) { root_ = root; }

Control* PaintManager::FindControl(const QString& name) const {
  auto it = names_.constFind(name);
  if (it == names_.constEnd()) return nullptr;
  // An entry can outlive its control, or outlast a change of its manager or name, so each one is
  // checked and the first that still matches wins.
  for (const auto& [order, c] : it->byOrder) {
    if (c && c->Manager() == this && c->Name() == name) return c;
  }
  return nullptr;
}

Control* PaintManager::ControlAt(const QPoint& host_point) const {
  if (!host_) return nullptr;
  // childAt gives the deepest child widget; the loop climbs to the nearest Control and gives up at
  // the host.
  QWidget* w = host_->childAt(host_point);
  while (w && w != host_) {
    if (auto* c = qobject_cast<Control*>(w)) return c;
    w = w->parentWidget();
  }
  return nullptr;
}

QList<Option*> PaintManager::OptionGroup(const QString& group) const {
  QList<Option*> out;
  // Destroyed options, and options now belonging to another manager, are skipped.
  for (const QPointer<Option>& o : groups_.value(group)) {
    if (o && o->Manager() == this) out << o;
  }
  return out;
}

void PaintManager::AddNotifier(INotify* notifier) {
  // Null and duplicate receivers are ignored, so each receiver gets a notification once.
  if (notifier && std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
    notifiers_.push_back(notifier);
  }
}

void PaintManager::RemoveNotifier(INotify* notifier) {
  // This may be called from inside Notify; Deliver rechecks membership before each call.
  notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void PaintManager::SendNotify(Control* sender, const QString& type, bool posted) {
  Notification msg;
  msg.type = type;
  msg.sender = sender;
  SendNotify(msg, posted);
}

void PaintManager::SendNotify(const Notification& msg, bool posted) {
  if (!posted) {
    Deliver(msg);
    return;
  }
  // had_sender tells a notification sent with no sender from one whose sender died, since the
  // guard is null in both cases.
  const bool had_sender = msg.sender != nullptr;
  QPointer<Control> guard(msg.sender);
  // The message is copied into the lambda and delivered later from the event loop, with this
  // manager as the context object.
  QMetaObject::invokeMethod(
      this,
      [this, msg, had_sender, guard]() {
        if (had_sender && (!guard || guard->IsRemoved())) return;
        Deliver(msg);
      },
      Qt::QueuedConnection);
}

void PaintManager::Deliver(const Notification& msg) {
  // A receiver may remove itself while handling; walk a copy.
  const std::vector<INotify*> receivers = notifiers_;
  // Receivers added during delivery are not in the copy and miss this message. Removed ones fail
  // the recheck and are skipped.
  for (INotify* n : receivers) {
    if (std::find(notifiers_.begin(), notifiers_.end(), n) != notifiers_.end()) n->Notify(msg);
  }
}

void PaintManager::RegisterName(Control* control, const QString& name) {
  if (name.isEmpty() || !control) return;
  NamedControls& named = names_[name];
  // orderOf is keyed by address. If the entry still holds this live control, nothing changes and
  // it keeps its place; a dead entry at the same address is erased and re-added at the back.
  if (auto known = named.orderOf.constFind(control); known != named.orderOf.constEnd()) {
    // The same control, or a destroyed one whose address a new control took.
    auto entry = named.byOrder.find(known.value());
    if (entry != named.byOrder.end() && entry->second == control) return;
    if (entry != named.byOrder.end()) named.byOrder.erase(entry);
    named.orderOf.remove(control);
  }
  // The counter only grows, so the map's key order is the order in which names were taken.
  const quint64 order = nextNameOrder_++;
  named.byOrder.emplace(order, control);
  named.orderOf.insert(control, order);
  // Destroyed controls at the front are dropped as names are taken.
  while (!named.byOrder.empty() && !named.byOrder.begin()->second) named.byOrder.erase(named.byOrder.begin());
}

void PaintManager::UnregisterName(Control* control, const QString& name) {
  auto it = names_.find(name);
  if (it == names_.end()) return;
  // Does nothing for a control not registered under this name.
  if (auto known = it->orderOf.find(control); known != it->orderOf.end()) {
    it->byOrder.erase(known.value());
    it->orderOf.erase(known);
  }
  // A name with no controls left is dropped from the index.
  if (it->byOrder.empty()) names_.erase(it);
}

void PaintManager::RegisterOption(Option* option, const QString& group) {
  // An empty group means the option is in no group.
  if (group.isEmpty()) return;
  auto& list = groups_[group];
  // Dead pointers are pruned on each registration, and a repeat registration keeps the option's
  // first place.
  list.removeAll(QPointer<Option>());
  if (!list.contains(option)) list.append(option);
}

void PaintManager::UnregisterOption(Option* option, const QString& group) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  // The group's list stays in groups_ even when it becomes empty.
  it->removeAll(QPointer<Option>(option));
  it->removeAll(QPointer<Option>());
}

}  // namespace rivadov
