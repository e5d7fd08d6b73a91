// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds control trees from the layout files of the skin archive.
//
// A layout file is UTF-8 XML. Its root is either a Window element (window
// attributes, then Font and Default elements, then one root control) or a control
// element itself (pages, tiles). Element names the toolkit does not know are
// offered to the creation callback (the window's page factory); a name nobody
// knows, an unknown attribute, a bad value, a missing or damaged file are reported
// through ToolkitLog, and everything else is built all the same.

#include <QByteArray>
#include <QString>

class QWidget;

namespace rivadov {

class Control;
class PaintManager;

class BuilderCallback {
 public:
  virtual ~BuilderCallback() = default;
  // A new control for a custom element name, or null to leave it to the toolkit.
  virtual Control* CreateControl(const QString& element) = 0;
};

class LayoutBuilder {
 public:
  // Builds `file` from the manager's skin archive. The root becomes a child of
  // `parent` when given (else the caller owns it). Null when nothing could be built.
  static Control* Build(const QString& file, PaintManager* manager,
                        BuilderCallback* callback = nullptr, QWidget* parent = nullptr);
  // The same from XML text; `label` names it in reports.
  static Control* BuildXml(const QByteArray& xml, const QString& label, PaintManager* manager,
                           BuilderCallback* callback = nullptr, QWidget* parent = nullptr);
};

}  // namespace rivadov
