// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/external_object.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEngineScript>

#include <cmath>

#include "engine/engine.h"
#include "platform/qt_text.h"

namespace rivadov {
namespace {

// Defines window.external before any page script runs. Calls made before the
// channel is up wait in a queue; arguments are reduced to strings, numbers,
// booleans and null so that nothing the page passes can fail the call.
const char kExternalScript[] = R"JS(
(function () {
  // Only pages of web sites and the shipped help page get the object; the
  // program drops the calls of any other page all the same.
  var help = %6, own = location.protocol === 'http:' || location.protocol === 'https:';
  for (var i = 0; !own && i < help.length; ++i) own = location.href.indexOf(help[i]) === 0;
  if (!own) return;
  var sizes = { w: %1, h: %2 };
  var bridge = null, queue = [];
  function plain(v) {
    if (v === undefined || v === null) return null;
    var t = typeof v;
    if (t === 'string' || t === 'number' || t === 'boolean') return v;
    try { return String(v); } catch (e) { return ''; }
  }
  // The calls of one turn of page script go as one message, in order, at the
  // end of that turn; a page that adds thousands sends a few messages.
  var batch = [], flushing = false, limit = 5000;
  function flush() {
    flushing = false;
    while (batch.length) {
      var part = batch.splice(0, limit);
      if (bridge) bridge.calls(part); else queue.push(part);
    }
  }
  function call(name, args) {
    batch.push([name, Array.prototype.map.call(args, plain)]);
    if (!flushing) {
      flushing = true;
      Promise.resolve().then(flush);
    }
  }
  // What one page may add: the program holds to the same bounds, and the
  // call past one reaches it, so it can say that the page went beyond.
  var albums = 0, photos = 0;
  var external = {
    addOneAlbum: function () { if (albums++ <= %4) call('addOneAlbum', arguments); },
    addOnePhoto: function () { if (photos++ <= %5) call('addOnePhoto', arguments); },
    setNextUrl: function () { call('setNextUrl', arguments); },
    setSource: function () { call('setSource', arguments); },
    getMinWidth: function () { return bridge ? bridge.minWidth : sizes.w; },
    getMinHeight: function () { return bridge ? bridge.minHeight : sizes.h; }
  };
  try {
    Object.defineProperty(window, 'external', { value: external, configurable: true, writable: true });
  } catch (e) {
    window.external = external;
  }
  if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.%3;
    var waiting = queue;
    queue = [];
    for (var i = 0; i < waiting.length; ++i) bridge.calls(waiting[i]);
  });
})();
)JS";

// Reads the QWebChannel client library from Qt's resources so it can go ahead of the injected
// script. When the resource cannot be opened the result is empty. The script then finds no
// QWebChannel and returns right after defining window.external, so the page's calls only collect
// in its queue.
QString ChannelLibrary() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The beginnings as a JavaScript array of strings.
QString HelpPagesArray(const QStringList& beginnings) {
  // A string list as compact JSON is also a valid JavaScript array literal, so it can fill the %6
  // placeholder as is. A list holding the single beginning a/ becomes ["a/"]. An empty list
  // becomes [], which lets only http and https pages through.
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(beginnings)).toJson(QJsonDocument::Compact));
}

// Truncates toward zero and clamps to the 32-bit range. 3.9 gives 3, -3.9 gives -3, and 1e12 or
// positive infinity gives 2147483647. Negative infinity gives the lowest value and NaN gives 0, so
// the cast below only sees values it can hold.
std::int32_t WholeNumber(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}

}  // namespace

// The injected script's plain() sends undefined as null. A missing argument and an undefined or
// null one therefore both come out as no value; any other value becomes UTF-8 text.
std::optional<std::string> ExternalText(const QVariantList& args, int index) {
  if (index >= args.size()) return std::nullopt;
  const QVariant& v = args.at(index);
  if (v.isNull() || !v.isValid()) return std::nullopt;
  // The 1e15 bound keeps the value well inside long long and inside the range where a double holds
  // every whole number exactly. Values such as 2.5, 1e20 and the infinities fall through to
  // QVariant's own text.
  if (v.typeId() == QMetaType::Double) {
    // A whole number reads as the page wrote it, not as "5.0".
    const double d = v.toDouble();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
  }
  return FromQString(v.toString());
}

// Booleans count as 1 and 0. Strings are trimmed and parsed, so " 42 " gives 42 and "abc" gives no
// value. Whatever parses is cut through WholeNumber, so "7.8" gives 7 and every result fits
// std::int32_t.
std::optional<double> ExternalNumber(const QVariantList& args, int index) {
  if (index >= args.size()) return std::nullopt;
  const QVariant& v = args.at(index);
  if (v.isNull() || !v.isValid()) return std::nullopt;
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
  bool ok = false;
  const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
  if (!ok) return std::nullopt;
  return static_cast<double>(WholeNumber(d));
}

ExternalObject::ExternalObject(Engine& engine, QObject* parent) : QObject(parent), engine_(engine) {
  // Takes the settings' sizes now so that the first InjectedScript already carries them. Both
  // start at 0, so this returns true unless the settings hold 0 for both.
  RenewMinimumSizes();
}

// Each .arg fills the lowest-numbered placeholder still left, so the calls below must follow %1 to
// %6: sizes, channel name, the two bounds, then the help pages. Injected at document creation in
// the main world, the script defines window.external before page script runs and where that script
// can see it; frames get none. Pages already open read later sizes from the channel's minWidth and
// minHeight properties.
QWebEngineScript ExternalObject::InjectedScript() const {
  QWebEngineScript script;
  script.setName(QStringLiteral("rivadov-external"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(ChannelLibrary() + QString::fromUtf8(kExternalScript)
                                              .arg(minWidth_)
                                              .arg(minHeight_)
                                              .arg(ChannelName())
                                              .arg(kPageAlbums)
                                              .arg(kPagePictures)
                                              .arg(HelpPagesArray(helpPages_)));
  return script;
}

// Returns false and emits nothing when both values are unchanged, so a settings change that leaves
// them alone does not reach the pages.
bool ExternalObject::RenewMinimumSizes() {
  const Settings& config = engine_.Config();
  const int w = config.MinimumWidth();
  const int h = config.MinimumHeight();
  if (w == minWidth_ && h == minHeight_) return false;
  minWidth_ = w;
  minHeight_ = h;
  emit minimumSizeChanged();
  return true;
}

// Gives the new page its own bounds and lets each bound message and the refusal message be logged
// once again. Albums still waiting from the page before stay queued.
void ExternalObject::PageLoadStarted() {
  pageAlbums_ = pagePictures_ = 0;
  albumBoundSaid_ = pictureBoundSaid_ = false;
  refusedSaid_ = false;
}

// With no check set, every page may call. A refused page is logged only once per page load,
// however many calls it makes.
bool ExternalObject::PageMayCall() {
  if (!pageCheck_ || pageCheck_()) return true;
  if (!refusedSaid_) {
    refusedSaid_ = true;
    engine_.LogText("log_external_not_web", "a page that is no web site's called window.external; its calls are dropped");
  }
  return false;
}

bool ExternalObject::TakeAlbum() {
  // Counts albums still waiting to be shown along with those already listed, so a queue that has
  // not drained cannot carry the list past kPageAlbums. With 9990 listed and 10 waiting, a new
  // album is refused even if this page added none. The injected script lets kPageAlbums + 1 calls
  // through, so the first one past the bound reaches the log below.
  const size_t listed = engine_.Albums().Size() + waitingAlbums_.size();
  if (pageAlbums_ < kPageAlbums && listed < static_cast<size_t>(kPageAlbums)) {
    ++pageAlbums_;
    return true;
  }
  if (!albumBoundSaid_) {
    albumBoundSaid_ = true;
    engine_.LogText("log_page_albums_capped", "the page adds more than %d albums; the rest are dropped",
                    {static_cast<std::int64_t>(kPageAlbums)});
  }
  return false;
}

bool ExternalObject::TakePicture() {
  // Photos go straight into the engine's list and never wait, so only that list and this page's
  // count are checked.
  if (pagePictures_ < kPagePictures && engine_.Photos().Size() < static_cast<size_t>(kPagePictures)) {
    ++pagePictures_;
    return true;
  }
  if (!pictureBoundSaid_) {
    pictureBoundSaid_ = true;
    engine_.LogText("log_page_pictures_capped", "the page adds more than %d pictures; the rest are dropped",
                    {static_cast<std::int64_t>(kPagePictures)});
  }
  return false;
}

// The page is checked once for the whole batch. Entries that are not a pair of name and argument
// list are skipped and unknown names are ignored. The rest run in the order the page made them.
void ExternalObject::calls(const QVariantList& batch) {
  if (!PageMayCall()) return;
  for (const QVariant& entry : batch) {
    const QVariantList call = entry.toList();
    if (call.size() != 2) continue;
    const QString name = call.at(0).toString();
    const QVariantList args = call.at(1).toList();
    if (name == QLatin1String("addOneAlbum")) addOneAlbum(args);
    else if (name == QLatin1String("addOnePhoto")) addOnePhoto(args);
    else if (name == QLatin1String("setNextUrl")) setNextUrl(args);
    else if (name == QLatin1String("setSource")) setSource(args);
  }
}

void ExternalObject::ShowWaitingAlbums() {
  // About half a frame of the window at a time; the rest at the next turn.
  constexpr qint64 kSliceMs = 8;
  // Adds albums until the slice has passed. elapsed() is below the slice when the loop starts, so
  // each turn adds at least one album and the queue always drains. When albums remain, a zero-time
  // timer runs the next slice after the event loop has handled painting and input.
  QElapsedTimer slice;
  slice.start();
  while (!waitingAlbums_.empty() && slice.elapsed() < kSliceMs) {
    AlbumValues v = std::move(waitingAlbums_.front());
    waitingAlbums_.pop_front();
    AddAlbumRecord(engine_, v);
  }
  if (waitingAlbums_.empty()) {
    // Clearing showing_ here lets the next album a page adds be shown at once instead of queued.
    showing_ = false;
    return;
  }
  QTimer::singleShot(0, this, [this] { ShowWaitingAlbums(); });
}

// addOneAlbum(e1 .. e10) is AddOneAlbum(e6, e1, e2, e3, e4, e5, e7, e8, e9, e10);
// e4 is -1 and e10 0 when missing.
void ExternalObject::addOneAlbum(const QVariantList& args) {
  if (!PageMayCall()) return;
  if (!TakeAlbum()) return;
  AlbumValues v;
  // Arguments 0 to 2 are the name, address and cover address. Arguments 4 to 7 fill the kept
  // texts, 8 is the date and 9 the kept number.
  v.name = ExternalText(args, 0);
  v.address = ExternalText(args, 1);
  v.coverUrl = ExternalText(args, 2);
  // A missing or unreadable count becomes -1, so the dereference below always has a value.
  // ExternalNumber already made it whole and within std::int32_t, so the cast is exact: a count of
  // 12 gives "12", none gives "-1".
  v.count = ExternalNumber(args, 3).value_or(-1.0);
  v.countText = std::to_string(static_cast<std::int32_t>(*v.count));
  v.kept.text6 = ExternalText(args, 4);
  v.kept.text1 = ExternalText(args, 5);
  v.kept.text7 = ExternalText(args, 6);
  v.kept.text8 = ExternalText(args, 7);
  v.dateText = ExternalText(args, 8);
  v.kept.number10 = ExternalNumber(args, 9).value_or(0.0);
  // Outside a listing (or a page grab, which lists) the album is the page's
  // own idea: it waits unticked for the person to choose it.
  v.ticked = engine_.State().listingRunning != 0;
  // Shown at once while nothing waits; behind the others otherwise.
  if (waitingAlbums_.empty() && !showing_) {
    // showing_ is set before the album is added, so later albums of the same batch queue behind it
    // and keep their order. The timer then drains them or, with none waiting, only clears
    // showing_.
    showing_ = true;
    AddAlbumRecord(engine_, v);
    QTimer::singleShot(0, this, [this] { ShowWaitingAlbums(); });
    return;
  }
  waitingAlbums_.push_back(std::move(v));
}

// addOnePhoto(url, name, fallbackUrl, text1, text6, text7) into the running
// download's photo list.
void ExternalObject::addOnePhoto(const QVariantList& args) {
  // After the same page and bound checks as albums, the photo goes into the engine's photo list at
  // once, with no queue.
  if (!PageMayCall()) return;
  if (!TakePicture()) return;
  PhotoValues v;
  v.url = ExternalText(args, 0);
  v.name = ExternalText(args, 1);
  v.fallbackUrl = ExternalText(args, 2);
  v.kept.text1 = ExternalText(args, 3);
  v.kept.text6 = ExternalText(args, 4);
  v.kept.text7 = ExternalText(args, 5);
  AddPhotoRecord(engine_, engine_.Photos(), v);
}

void ExternalObject::setNextUrl(const QVariantList& args) {
  if (!PageMayCall()) return;
  // A missing or null address becomes the empty string, which empties the next-page address.
  engine_.Scripts().SetNextPageUrl(ExternalText(args, 0).value_or(std::string()));
}

void ExternalObject::setSource(const QVariantList& args) {
  if (!PageMayCall()) return;
  // As with setNextUrl, a missing or null argument empties the source.
  engine_.Scripts().SetPageSource(ExternalText(args, 0).value_or(std::string()));
}

}  // namespace rivadov
