// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/element_dump.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/text_helpers.h"
#include "platform/qt_text.h"

namespace rivadov {
namespace {

// Runs as one function in the page: arguments filter names, minimum width and
// height. Elements whose properties cannot be read are skipped.
const char kDumpBody[] = R"JS(
(function (names, minWidth, minHeight) {
  function text(v) { return typeof v === 'string' ? v : ''; }
  var all = document.all || document.getElementsByTagName('*');
  var out = [];
  for (var i = 0; i < all.length; ++i) {
    var e = all[i];
    if (!e) continue;
    try {
      var block = '';
      var cls = typeof e.className === 'string' ? e.className : text(e.getAttribute && e.getAttribute('class'));
      if (cls) block += 'class=' + cls;
      var title = text(e.title);
      if (title) block += '\ntitle=' + title;
      if (e instanceof HTMLImageElement) {
        var w = e.width | 0, h = e.height | 0;
        if (w >= minWidth && h >= minHeight) {
          if (e.src) block += '\nimage=' + e.src;
          if (e.alt) block += '\nalt=' + e.alt;
          block += '\nwidth=' + w + ',height=' + h;
          if (e.name) block += '\nname=' + e.name;
          if (e.outerHTML) block += '\nhtml=' + e.outerHTML;
          if (e.outerText) block += '\ntext=' + e.outerText;
        }
      }
      if (e instanceof HTMLAnchorElement) {
        if (e.href) block += '\nhref=' + e.href;
        if (e.outerHTML) block += '\nhtml=' + e.outerHTML;
        if (e.outerText) block += '\ntext=' + e.outerText;
      } else if (e instanceof HTMLTitleElement) {
        if (e.text) block += '\n<title>' + e.text;
      }
      if (cls && names.indexOf(cls) >= 0) {
        if (e.outerHTML) block += '\nhtml=' + e.outerHTML;
        if (e.outerText) block += '\ntext=' + e.outerText;
      }
      if (block) out.push(block);
    } catch (err) {
    }
  }
  return out.length ? out.join('\n') + '\n' : '';
})
)JS";

}  // namespace

// The names become a JSON array, which is also a valid JavaScript literal, so quotes or
// backslashes in a name cannot break the script. For example, filter "thumb|big pic" with sizes
// 100 and 80 ends in (["thumb","big pic"], 100, 80).
QString ElementDumpScript(const std::string& filter, int minWidth, int minHeight) {
  QJsonArray names;
  for (const std::string& name : SplitText(filter, "|")) names.append(ToQString(name));
  const QString list = QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact));
  // The trimmed function text is called at once with the three arguments, so the whole script
  // evaluates to the dump string that Evaluate passes back.
  return QString::fromUtf8(kDumpBody).trimmed() +
         QStringLiteral("(%1, %2, %3)").arg(list).arg(minWidth).arg(minHeight);
}

// With no root element the script evaluates to "", so the value is a string in either case.
QString DocumentSourceScript() {
  return QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''");
}

// The array reaches the callback as a QVariant list, which LoadFinished reads with toList. Reading
// the location of a frame from another origin throws, so its src attribute is used instead. An
// empty result is skipped by that reader.
QString FrameAddressesScript() {
  return QStringLiteral(
      "Array.prototype.map.call(document.querySelectorAll('iframe,frame'), function (f) {"
      "  try { return String(f.contentWindow.location.href); } catch (e) { return String(f.src || ''); }"
      "})");
}

}  // namespace rivadov
