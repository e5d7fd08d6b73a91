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
// Texts arrive as UTF-16 and become UTF-8; a value of another kind is turned
// into text (or a number) in the page, so no call fails on its arguments.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "engine/album_records.h"

class QWebEngineScript;

namespace rivadov {
class Engine;
}

namespace rivadov {

class ExternalObject : public QObject {
  Q_OBJECT
  Q_PROPERTY(int minWidth READ MinWidth NOTIFY minimumSizeChanged)
  Q_PROPERTY(int minHeight READ MinHeight NOTIFY minimumSizeChanged)

 public:
  // Page script's calls reach `engine` (its lists, script host and settings).
  explicit ExternalObject(Engine& engine, QObject* parent = nullptr);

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
  // The calls a page made in one turn of its script, in order: each entry is
  // [name, [arguments]] of the four methods above. The injected script sends
  // them so, one message for many calls.
  Q_INVOKABLE void calls(const QVariantList& batch);

  // What one page load may add; the album and photo lists never grow past
  // these through pages either. A page that reaches a bound is said once in
  // the log, and what it adds past it is dropped.
  static constexpr int kPageAlbums = 10000;
  static constexpr int kPagePictures = 200000;
  // A new page in the view: its own bounds begin.
  void PageLoadStarted();
  // Whether the page shown now may call this object (BrowserHost: a page of a
  // web site or the shipped help page). Calls of any other page are dropped,
  // said once a page in the log. Without a check every page may.
  void SetPageCheck(std::function<bool()> check) { pageCheck_ = std::move(check); }
  // The addresses the shipped help page may have (beginnings: the resource
  // folder, the program folder's help folder). The injected script defines
  // window.external only in pages of web sites and pages under these; set
  // before InjectedScript is taken.
  void SetHelpPages(QStringList beginnings) { helpPages_ = std::move(beginnings); }
  // Albums waiting to be shown (tests).
  int WaitingAlbums() const { return static_cast<int>(waitingAlbums_.size()); }

 signals:
  void minimumSizeChanged();

 private:
  // The albums a page added are shown a slice of time at a time, so that a
  // page that adds thousands never holds up the window.
  void ShowWaitingAlbums();
  bool TakeAlbum();
  bool TakePicture();
  bool PageMayCall();

  Engine& engine_;
  int minWidth_ = 0;
  int minHeight_ = 0;
  std::deque<AlbumValues> waitingAlbums_;
  bool showing_ = false;
  int pageAlbums_ = 0, pagePictures_ = 0;
  bool albumBoundSaid_ = false, pictureBoundSaid_ = false;
  std::function<bool()> pageCheck_;
  QStringList helpPages_;
  bool refusedSaid_ = false;
};

// Argument conversions of the external object (texts; missing or null
// arguments are absent).
std::optional<std::string> ExternalText(const QVariantList& args, int index);
std::optional<double> ExternalNumber(const QVariantList& args, int index);

}  // namespace rivadov
