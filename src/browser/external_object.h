// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The external object of the login page: what page script reaches as
// window.external. A script injected when each document is created defines the
// six methods and forwards the four adders and setters over a QWebChannel to
// this object; the two getters answer at once from values the injected script
// holds, which this object renews when the settings change.
//
//   addOneAlbum(name, address, cover, count, text6, text1, text7, text8, date, number)
//   addOnePhoto(url, name, fallbackUrl, text1, text6, text7)
//   getMinWidth(), getMinHeight()        the settings minwidth and minheight
//   setNextUrl([address])                the next-page address (none empties it)
//   setSource([text])                    the page-supplied source (none empties it)
//
// Texts arrive as UTF-16 and become ANSI; a value of another kind is turned
// into text (or a number) in the page, so no call fails on its arguments.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>
#include <string>

class QWebEngineScript;

namespace rivadov {

class ExternalObject : public QObject {
  Q_OBJECT
  Q_PROPERTY(int minWidth READ MinWidth NOTIFY minimumSizeChanged)
  Q_PROPERTY(int minHeight READ MinHeight NOTIFY minimumSizeChanged)

 public:
  explicit ExternalObject(QObject* parent = nullptr);

  // The name page script's channel finds this object under.
  static QString ChannelName() { return QStringLiteral("rivadovExternal"); }
  // The script injected at document creation (main world), holding the
  // current minimum sizes.
  QWebEngineScript InjectedScript() const;

  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  // Takes minwidth and minheight from the settings; true when they changed
  // (the pages hear of it over the channel).
  bool RenewMinimumSizes();

  Q_INVOKABLE void addOneAlbum(const QVariantList& args);
  Q_INVOKABLE void addOnePhoto(const QVariantList& args);
  Q_INVOKABLE void setNextUrl(const QVariantList& args);
  Q_INVOKABLE void setSource(const QVariantList& args);

 signals:
  void minimumSizeChanged();

 private:
  int minWidth_ = 0;
  int minHeight_ = 0;
};

// Argument conversions of the external object (ANSI texts; missing or null
// arguments are absent).
std::optional<std::string> ExternalText(const QVariantList& args, int index);
std::optional<double> ExternalNumber(const QVariantList& args, int index);

}  // namespace rivadov
