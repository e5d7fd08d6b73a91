// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/watched_page.h"

#include <QDateTime>
#include <QEvent>
#include <QMetaObject>

#include <sstream>

#include "core/settings.h"
#include "core/text_format.h"
#include "engine/engine.h"
#include "engine/watch_store.h"
#include "engine/workers.h"
#include "platform/files.h"
#include "platform/qt_text.h"
#include "toolkit/combo.h"
#include "toolkit/container.h"
#include "toolkit/control.h"
#include "toolkit/layout_builder.h"
#include "toolkit/paint_manager.h"
#include "ui/album_window.h"
#include "ui/pack_text_rows.h"

namespace rivadov {
namespace {

using Field = PackTextRow::Field;

// The page's own texts from the language pack, each a pack key, a control name and whether the
// text or the tool tip is set; ApplyLanguageTexts looks these names up in the whole window, while
// kRowTexts below is looked up inside one row.
const PackTextRow kPageTexts[] = {
    {"tab_watch", "btnWatchPage", Field::kText},
    {"tab_watch_tip", "btnWatchPage", Field::kToolTip},
    {"watch_input_label", "lblWatchInput", Field::kText},
    {"watch_every_label", "lblWatchEvery", Field::kText},
    {"watch_add", "btnWatchAdd", Field::kText},
    {"watch_add_tip", "btnWatchAdd", Field::kToolTip},
    {"watch_list_hint", "txtWatchHint", Field::kText},
};

// The texts of a row's buttons (the pause button's depends on the watch).
const PackTextRow kRowTexts[] = {
    {"watch_run_now", "btnWatchRun", Field::kText},
    {"watch_run_now_tip", "btnWatchRun", Field::kToolTip},
    {"watch_open_folder", "btnWatchFolder", Field::kText},
    {"watch_open_folder_tip", "btnWatchFolder", Field::kToolTip},
    {"watch_remove", "btnWatchRemove", Field::kText},
    {"watch_remove_tip", "btnWatchRemove", Field::kToolTip},
};

// The row's controls hold the watch's number in their tag.
constexpr const char* kRowData = "watchrow";
// The timer started in Bind calls Refresh at this interval, so results written to the store
// outside this page show within a minute without the page being reopened.
constexpr int kLookAgainMs = 60 * 1000;
// The earlier-runs line shows at most this many results after the newest one: RunsText starts at
// index 1, so with five results it shows results[1] to results[3].
constexpr size_t kRunsOnTheRow = 3;

bool Is(const QString& name, const char* what) { return name == QLatin1String(what); }

// An empty text for zero or a negative time; otherwise the seconds since the epoch are shown in
// local time with the year.
std::string DateText(std::int64_t seconds) {
  if (seconds <= 0) return std::string();
  return FromQString(QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// The shorter form without the year, for the compact earlier-runs line; unlike DateText it formats
// any value, zero included.
std::string ShortDateText(std::int64_t seconds) {
  return FromQString(QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("MM-dd HH:mm")));
}

// Why a run could not run ("?" when the store kept no reason).
std::string FailureText(const WatchResult& run) { return run.reason.empty() ? "?" : run.reason; }

// Watches the page's own container for being shown and hidden: leaving the
// page is having looked at it.
class PageVisibility : public QObject {
 public:
  // The callback gets true on each Show event of the watched object and false on each Hide.
  PageVisibility(QObject* parent, std::function<void(bool)> changed) : QObject(parent), changed_(std::move(changed)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) changed_(true);
    else if (event->type() == QEvent::Hide) changed_(false);
    // The event is passed on unfiltered, so the container still shows and hides as usual.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(bool)> changed_;
};

}  // namespace

// The choices of the interval combo in seconds: 30 minutes, 1, 6 and 12 hours, 1 and 7 days. The
// combo's item index is an index into this array, and kDefaultInterval is used when nothing is
// selected.
const std::int64_t WatchedPage::kIntervals[6] = {30 * 60, 3600, 6 * 3600, 12 * 3600, 86400, 7 * 86400};

WatchedPage::WatchedPage(Engine& engine, AlbumWindow& window, PaintManager* manager,
                         std::unique_ptr<WatchBackend> backend)
    : engine_(engine), window_(window), manager_(manager), backend_(std::move(backend)) {}

// The timer is stopped first so that no Refresh starts while the page is being destroyed.
WatchedPage::~WatchedPage() {
  lookAgain_.stop();
  // The page's controls outlive it a little (the window deletes them after):
  // their hiding then is nobody's business.
  delete visibility_.data();
}

// Controls that are not found stay null and every later use checks them. Refresh returns at once
// until the seen file has been read, so the first list read is the one started from that read's
// reply, not from the timer or a show.
void WatchedPage::Bind() {
  auto find = [this](const char* name) { return manager_->FindControl(QLatin1String(name)); };
  tab_ = find("btnWatchPage");
  page_ = find("pageWatchRoot");
  // qobject_cast gives null when the control is not a Container, and the page then behaves as if
  // it had no list.
  list_ = qobject_cast<Container*>(find("lstWatch"));
  hint_ = find("txtWatchHint");
  note_ = find("txtWatchNote");
  inputLine_ = find("txtWatchInput");
  intervals_ = qobject_cast<Combo*>(find("cmbWatchEvery"));
  addButton_ = find("btnWatchAdd");
  if (note_) note_->SetVisible(false);
  if (page_) {
    // Showing the page copies the download input into its line and reads the list again; hiding it
    // after a show marks every newest result as seen, which clears the new badges and rewrites the
    // seen file.
    visibility_ = new PageVisibility(page_, [this](bool shown) {
      if (shown) {
        pageShown_ = true;
        UpdateInputLine();
        Refresh();
      } else if (pageShown_) {
        pageShown_ = false;
        MarkAllSeen();
      }
    });
    page_->installEventFilter(visibility_);
  }
  FillIntervals();
  UpdateEmptyHint();
  // What the person saw last, then the watches.
  const std::string seenFile = SeenFile();
  // pending_ counts jobs whose reply has not yet run; each increment is matched by the decrement
  // in that job's reply, or by the one in InBackground when the job does not start.
  ++pending_;
  InBackground([this, seenFile]() -> std::function<void()> {
    std::string text;
    std::map<std::int64_t, std::int64_t> seen;
    // The seen file holds pairs of numbers, a watch number then the time of the newest result
    // seen, e.g. "4 1200"; reading stops at the first pair that does not parse, and a file that
    // cannot be read leaves the map empty.
    if (ReadWholeFile(seenFile, text)) {
      std::istringstream in(text);
      std::int64_t id = 0, when = 0;
      while (in >> id >> when) seen[id] = when;
    }
    // The map is copied into the reply, which sets seen_ on the window thread and then starts the
    // first Refresh.
    return [this, seen] {
      --pending_;
      seen_ = seen;
      seenLoaded_ = true;
      Refresh();
    };
  });
  // The slot is bound to context_, so the timer stops reaching the page once context_ goes with
  // it.
  QObject::connect(&lookAgain_, &QTimer::timeout, &context_, [this] { Refresh(); });
  lookAgain_.start(kLookAgainMs);
}

// lastRunKnown_ is forgotten, so the first list from the new backend only records a baseline and
// raises no tray notice for results it already had.
void WatchedPage::SetBackend(std::unique_ptr<WatchBackend> backend) {
  backend_ = std::move(backend);
  lastRunKnown_.reset();
  Refresh();
}

// work runs on an engine worker and returns the reply. The reply is posted to the window thread
// through the frame, or, when the frame refuses, queued to the window object. It runs only while
// context_ still exists, so a page deleted meanwhile gets nothing; the QPointers are captured
// instead of raw pointers to context_ and the window.
void WatchedPage::InBackground(std::function<std::function<void()>()> work) {
  QPointer<QObject> context(&context_);
  QPointer<QObject> window(&window_);
  Engine* engine = &engine_;
  const bool started = engine_.Jobs().Start([work = std::move(work), context, window, engine] {
    std::function<void()> done = work();
    // On the window thread, while the page is there (it goes with the window).
    auto take = [context, done = std::move(done)] {
      if (context) done();
    };
    if (!engine->Frame().PostToWindow(take) && window)
      QMetaObject::invokeMethod(window, take, Qt::QueuedConnection);
  });
  // A job that did not start never replies, so the count the caller raised is lowered here.
  if (!started) --pending_;
}

// The selected index survives a refill, such as after a language change; on the first fill nothing
// is selected yet and kDefaultInterval is chosen.
void WatchedPage::FillIntervals() {
  if (!intervals_) return;
  const int selected = intervals_->GetCurSel() >= 0 ? intervals_->GetCurSel() : kDefaultInterval;
  intervals_->RemoveAllItems();
  for (std::int64_t seconds : kIntervals) intervals_->AddItem(ToQString(IntervalText(seconds)));
  intervals_->SelectItem(selected);
}

// The largest unit that divides evenly is used: 86400 gives a day count of 1, 21600 gives 6 hours,
// 1800 gives 30 minutes; a remainder below a minute is dropped by the integer division.
std::string WatchedPage::IntervalText(std::int64_t seconds) const {
  if (seconds % 86400 == 0)
    return FormatText(engine_.ScreenCountText("watch_days", seconds / 86400, "%d 天"), {seconds / 86400});
  if (seconds % 3600 == 0)
    return FormatText(engine_.ScreenCountText("watch_hours", seconds / 3600, "%d 小时"), {seconds / 3600});
  return FormatText(engine_.ScreenCountText("watch_minutes", seconds / 60, "%d 分钟"), {seconds / 60});
}

// Nothing changes without a loaded table. The intervals and every row are rebuilt as well because
// their texts are composed in code, and the note is hidden since its text was made in the language
// in force before.
void WatchedPage::ApplyLanguageTexts() {
  const std::shared_ptr<const LangTable> table = engine_.Lang().Table();
  if (!table) return;
  ApplyPackTextRows(*table, kPageTexts, [this](const QString& name) { return manager_->FindControl(name); });
  FillIntervals();
  UpdateInputLine();
  for (const Watch& watch : watches_)
    if (Container* row = RowOf(watch.id)) UpdateRow(row, watch);
  if (note_) note_->SetVisible(false);
}

// Only clicks with a sender are handled. The tab and the add button are matched by pointer; row
// buttons by the user data MakeRow gave them and then by name, with the watch number taken from
// their tag. Any other click answers false and is left to the window.
bool WatchedPage::Notify(const Notification& msg) {
  if (msg.type != QLatin1String(notify_type::kClick) || !msg.sender) return false;
  Control* sender = msg.sender;
  const QString name = sender->Name();
  if (sender == tab_) {
    window_.SelectPage(kPageIndex);
    return true;
  }
  if (sender == addButton_) {
    AddCurrentInput();
    return true;
  }
  if (sender->UserData() != QLatin1String(kRowData)) return false;
  const std::int64_t id = RowId(sender);
  if (Is(name, "btnWatchRun")) RunNow(id);
  else if (Is(name, "btnWatchPause")) PauseOrResume(id);
  else if (Is(name, "btnWatchFolder")) OpenFolder(id);
  else if (Is(name, "btnWatchRemove")) Remove(id);
  else return false;
  return true;
}

// The tag holds the watch number MakeRow wrote as an intptr_t.
std::int64_t WatchedPage::RowId(Control* sender) const { return static_cast<std::int64_t>(sender->Tag()); }

// --- the buttons ---

void WatchedPage::AddCurrentInput() {
  // The address comes from the download page's edtInput; this page's own input line only mirrors
  // it.
  Control* inputBox = manager_->FindControl(QStringLiteral("edtInput"));
  const std::string input = inputBox ? FromQString(inputBox->Text().trimmed()) : std::string();
  if (input.empty()) {
    SetNote(engine_.ScreenText("watch_no_input", "请先在“下载”页输入店铺或相册的网址"));
    return;
  }
  // An absent combo or one without a selection falls back to kDefaultInterval; the index selects
  // the seconds from kIntervals.
  const int index = intervals_ && intervals_->GetCurSel() >= 0 ? intervals_->GetCurSel() : kDefaultInterval;
  const std::int64_t every = kIntervals[index];
  const std::string folder = engine_.Config().PictureFolder();
  // The button stays disabled until the reply, success or failure, so a second click cannot start
  // a second add of the same input.
  if (addButton_) addButton_->SetEnabled(false);
  ++pending_;
  // The worker gets its own reference to the backend, so a SetBackend meanwhile does not destroy
  // the backend in use.
  std::shared_ptr<WatchBackend> backend = backend_;
  InBackground([this, backend, input, folder, every]() -> std::function<void()> {
    std::string problem;
    const std::optional<std::int64_t> id = backend->Add(input, folder, every, problem);
    return [this, id, problem, input] {
      --pending_;
      if (addButton_) addButton_->SetEnabled(true);
      if (!id) {
        SetNote(FormatText(engine_.ScreenText("watch_add_failed", "无法加入关注：%s"), {problem}));
        return;
      }
      engine_.LogText("log_watch_added", "watch %d added: %s", {*id, input});
      SetNote(FormatText(engine_.ScreenText("watch_added", "已加入关注（第 %d 个）"), {*id}));
      Refresh();
    };
  });
}

// A watch already running, or a number missing from the last list read, is ignored.
void WatchedPage::RunNow(std::int64_t id) {
  if (running_.count(id) || !Find(id)) return;
  // A watch's run is a listing and a download of the engine: one job at a time.
  if (window_.JobRunning() || !running_.empty()) {
    SetNote(engine_.ScreenText("watch_wait_for_job", "请等正在进行的下载结束后再检查"));
    return;
  }
  // The watch is marked running before the job starts, so its row at once shows the running state
  // and disables run and remove.
  running_.insert(id);
  if (Container* row = RowOf(id)) UpdateRow(row, *Find(id));
  ++pending_;
  std::shared_ptr<WatchBackend> backend = backend_;
  InBackground([this, backend, id]() -> std::function<void()> {
    const WatchRunOutcome outcome = backend->RunNow(id);
    return [this, id, outcome] {
      --pending_;
      // The mark is cleared whatever the outcome; the result itself is read back from the store by
      // the Refresh below.
      running_.erase(id);
      if (!outcome.ran)
        SetNote(FormatText(engine_.ScreenText("watch_run_failed", "关注 %d 无法运行：%s"), {id, outcome.problem}));
      // The run's result is the store's: read again, with its notice.
      Refresh();
    };
  });
}

void WatchedPage::PauseOrResume(std::int64_t id) {
  const Watch* watch = Find(id);
  if (!watch) return;
  // The requested state is the opposite of the paused flag in the last list read.
  const bool pause = !watch->paused;
  ++pending_;
  std::shared_ptr<WatchBackend> backend = backend_;
  InBackground([this, backend, id, pause]() -> std::function<void()> {
    std::string problem;
    const bool done = backend->SetPaused(id, pause, problem);
    return [this, done, problem] {
      --pending_;
      if (!done) SetNote(FormatText(engine_.ScreenText("watch_change_failed", "无法修改关注：%s"), {problem}));
      Refresh();
    };
  });
}

// A running watch cannot be removed. After a removal the row goes on the next list read, when
// ShowWatches drops rows whose number is no longer listed.
void WatchedPage::Remove(std::int64_t id) {
  if (!Find(id) || running_.count(id)) return;
  ++pending_;
  std::shared_ptr<WatchBackend> backend = backend_;
  InBackground([this, backend, id]() -> std::function<void()> {
    std::string problem;
    const bool done = backend->Remove(id, problem);
    return [this, id, done, problem] {
      --pending_;
      if (!done) SetNote(FormatText(engine_.ScreenText("watch_change_failed", "无法修改关注：%s"), {problem}));
      else engine_.LogText("log_watch_removed", "watch %d removed", {id});
      Refresh();
    };
  });
}

// Nothing happens for a number missing from the last list read.
void WatchedPage::OpenFolder(std::int64_t id) {
  if (const Watch* watch = Find(id)) window_.OpenFolder(watch->folder);
}

void WatchedPage::Refresh() {
  // Once what was seen is known; one read at a time, a refresh asked for
  // meanwhile follows it.
  if (!seenLoaded_) return;
  // With a read in flight, any number of further calls leave one more read, started from the
  // reply: three calls during one read give two reads in all.
  if (reading_) {
    readAgain_ = true;
    return;
  }
  reading_ = true;
  ++pending_;
  std::shared_ptr<WatchBackend> backend = backend_;
  InBackground([this, backend]() -> std::function<void()> {
    std::string problem;
    std::optional<std::vector<Watch>> watches = backend->List(problem);
    return [this, watches = std::move(watches), problem]() mutable {
      --pending_;
      reading_ = false;
      // On failure the rows shown stay as they were and only the note tells why.
      if (!watches) SetNote(FormatText(engine_.ScreenText("watch_store_unreadable", "无法读取关注列表：%s"), {problem}));
      else ShowWatches(std::move(*watches));
      if (readAgain_) {
        readAgain_ = false;
        Refresh();
      }
    };
  });
}

// --- the rows ---

const Watch* WatchedPage::Find(std::int64_t id) const {
  // The pointer is into watches_ and stays valid only until ShowWatches replaces the list.
  for (const Watch& watch : watches_)
    if (watch.id == id) return &watch;
  return nullptr;
}

Container* WatchedPage::RowOf(std::int64_t id) const {
  auto row = rows_.find(id);
  // rows_ holds QPointers, so a row deleted elsewhere answers null and ShowWatches builds a new
  // one.
  return row == rows_.end() ? nullptr : row->second.data();
}

// A watch is new when its newest result brought pictures or albums and is later than the time seen
// for it; a watch absent from seen_ counts as unseen. Newest at 500 with 2 new pictures and seen
// 400: marked; after MarkAllSeen, seen is 500 and the mark goes.
bool WatchedPage::IsMarkedNew(std::int64_t id) const {
  const Watch* watch = Find(id);
  if (!watch || watch->results.empty()) return false;
  const WatchResult& last = watch->results.front();
  if (last.newPictures <= 0 && last.newAlbums <= 0) return false;
  auto seen = seen_.find(id);
  return seen == seen_.end() || seen->second < last.when;
}

void WatchedPage::ShowWatches(std::vector<Watch> watches) {
  ++refreshes_;
  // Notices are decided against the previous snapshot, before watches_ is replaced by the new
  // list.
  NoticeNewRuns(watches);
  watches_ = std::move(watches);
  std::set<std::int64_t> ids;
  for (const Watch& watch : watches_) ids.insert(watch.id);
  // Rows of watches that are gone go; the others are changed in place.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (ids.count(it->first)) {
      ++it;
      continue;
    }
    if (list_ && it->second) list_->Remove(it->second);
    it = rows_.erase(it);
  }
  for (const Watch& watch : watches_) {
    Container* row = RowOf(watch.id);
    if (!row) {
      row = MakeRow(watch);
      // Without a list or a usable layout the watch gets no row now; the next refresh tries again.
      if (!row) continue;
      rows_[watch.id] = row;
    }
    UpdateRow(row, watch);
  }
  UpdateEmptyHint();
}

// A root that is not a container is deleted. The watch number goes into the tag of the row and of
// each child, and only the children named btnWatch… get kRowData, which is how Notify tells row
// buttons from other buttons.
Container* WatchedPage::MakeRow(const Watch& watch) {
  if (!list_) return nullptr;
  Control* root = LayoutBuilder::Build(QStringLiteral("watchitem.xml"), manager_);
  auto* row = qobject_cast<Container*>(root);
  if (!row) {
    delete root;
    return nullptr;
  }
  row->SetTag(static_cast<std::intptr_t>(watch.id));
  for (Control* c : row->findChildren<Control*>()) {
    c->SetTag(static_cast<std::intptr_t>(watch.id));
    if (c->Name().startsWith(QLatin1String("btnWatch"))) c->SetUserData(QLatin1String(kRowData));
  }
  list_->Add(row);
  return row;
}

void WatchedPage::UpdateRow(Container* row, const Watch& watch) {
  auto part = [row](const char* name) { return row->FindSubControl(QLatin1String(name)); };
  // A text is written only when it differs, so the minute refreshes leave unchanged rows
  // untouched.
  auto set = [](Control* c, const std::string& text) {
    if (c && c->Text() != ToQString(text)) c->SetText(ToQString(text));
  };
  set(part("watchInput"), watch.input);
  if (Control* input = part("watchInput")) input->SetToolTip(ToQString(watch.input));
  set(part("watchState"), StateText(watch));
  set(part("watchResult"), ResultText(watch));
  const std::string runs = RunsText(watch);
  set(part("watchRuns"), runs);
  if (Control* line = part("watchRuns")) {
    line->SetVisible(!runs.empty());
    line->SetToolTip(ToQString(RunsToolTip(watch)));
  }
  // Failing and blocked watches show their result line in a different colour from the others.
  const bool failing = watch.Failing() || watch.Blocked();
  if (Control* result = part("watchResult"))
    result->SetAttribute(QStringLiteral("textcolor"), failing ? QStringLiteral("#FFC62828") : QStringLiteral("#FF4A5A6A"));
  const bool isNew = IsMarkedNew(watch.id);
  if (Control* badge = part("watchNew")) badge->SetVisible(isNew);
  row->SetAttribute(QStringLiteral("bkcolor"), isNew ? QStringLiteral("#FFFFF8E1") : QStringLiteral("#FFFFFFFF"));
  // Row button texts come from the pack per row, since each row is built separately; the pause
  // button's text and tip follow the watch's paused flag.
  if (const std::shared_ptr<const LangTable> table = engine_.Lang().Table())
    ApplyPackTextRows(*table, kRowTexts, [row](const QString& name) { return row->FindSubControl(name); });
  if (Control* badge = part("watchNew")) badge->SetText(ToQString(engine_.ScreenText("watch_new_badge", "新")));
  const bool running = running_.count(watch.id) > 0;
  if (Control* pause = part("btnWatchPause")) {
    pause->SetText(ToQString(watch.paused ? engine_.ScreenText("watch_resume", "恢复")
                                          : engine_.ScreenText("watch_pause", "暂停")));
    pause->SetToolTip(ToQString(watch.paused ? engine_.ScreenText("watch_resume_tip", "恢复按时检查")
                                             : engine_.ScreenText("watch_pause_tip", "暂停按时检查")));
  }
  if (Control* run = part("btnWatchRun")) run->SetEnabled(!running);
  if (Control* remove = part("btnWatchRemove")) remove->SetEnabled(!running);
}

// The first match wins: running, then paused, then a known next due time, else the interval alone.
std::string WatchedPage::StateText(const Watch& watch) const {
  const std::string every = IntervalText(watch.interval);
  if (running_.count(watch.id)) return FormatText(engine_.ScreenText("watch_state_running", "每 %s 检查一次，正在检查…"), {every});
  if (watch.paused) return FormatText(engine_.ScreenText("watch_state_paused", "每 %s 检查一次，已暂停"), {every});
  if (watch.nextDue > 0)
    return FormatText(engine_.ScreenText("watch_state_active", "每 %s 检查一次，下次：%s"), {every, DateText(watch.nextDue)});
  return FormatText(engine_.ScreenText("watch_state_waiting", "每 %s 检查一次"), {every});
}

// The first match wins: blocked, failing, never run, a newest result that failed, one that was
// deferred, else its counts, with failed pictures appended only when above zero.
std::string WatchedPage::ResultText(const Watch& watch) const {
  if (watch.Blocked())
    return FormatText(engine_.ScreenText("watch_row_blocked", "被验证页面挡住：%s"), {watch.wall});
  if (watch.Failing())
    return FormatText(engine_.ScreenText("watch_failed_three", "连续三次失败：%s"), {watch.lastReason});
  if (watch.results.empty()) return engine_.ScreenText("watch_never_run", "还没有检查过");
  const WatchResult& last = watch.results.front();
  if (last.outcome == WatchOutcome::kFailed)
    return FormatText(engine_.ScreenText("watch_row_failed", "%s：失败：%s"), {DateText(last.when), FailureText(last)});
  if (last.outcome == WatchOutcome::kDeferred)
    return FormatText(engine_.ScreenText("watch_row_deferred", "%s：网站要求等待，下次再检查"), {DateText(last.when)});
  std::string text = FormatText(engine_.ScreenText("watch_last_result", "%s：新图片 %d 张，已有 %d 张，消失 %d 张，新相册 %d 个"),
                                {DateText(last.when), last.newPictures, last.there, last.gone, last.newAlbums});
  if (last.failed > 0)
    text += FormatText(engine_.ScreenText("watch_last_failed", "，失败 %d 张"), {last.failed});
  return text;
}

// Empty with fewer than two results, since the newest one is on the result line. A failed run is
// marked "×", a deferred or blocked one "…", any other one "+new / -gone", e.g. 4 new and 1 gone
// give "  +4 / -1" after its date.
std::string WatchedPage::RunsText(const Watch& watch) const {
  if (watch.results.size() < 2) return std::string();
  std::string list;
  for (size_t i = 1; i < watch.results.size() && i <= kRunsOnTheRow; ++i) {
    const WatchResult& run = watch.results[i];
    if (!list.empty()) list += "   ";
    list += ShortDateText(run.when);
    // A run that could not run, or waited, brought nothing to count.
    if (run.outcome == WatchOutcome::kFailed) list += "  \u00D7";
    else if (run.outcome == WatchOutcome::kDeferred || run.outcome == WatchOutcome::kBlocked) list += "  \u2026";
    else list += "  +" + std::to_string(run.newPictures) + " / -" + std::to_string(run.gone);
  }
  return FormatText(engine_.ScreenText("watch_earlier_runs", "之前：%s"), {list});
}

// Every result is listed, newest first, unlike the line's three; no results give an empty tip.
std::string WatchedPage::RunsToolTip(const Watch& watch) const {
  std::string lines;
  for (const WatchResult& run : watch.results) {
    if (!lines.empty()) lines += "\n";
    lines += FormatText(engine_.ScreenText("watch_run_line", "%s：新图片 %d 张，消失 %d 张，新相册 %d 个"),
                        {DateText(run.when), run.newPictures, run.gone, run.newAlbums});
  }
  if (lines.empty()) return lines;
  return FormatText(engine_.ScreenText("watch_runs_tip", "最近几次：\n%s"), {lines});
}

// Exactly one of the hint and the list is visible, by whether any watch is listed.
void WatchedPage::UpdateEmptyHint() {
  if (hint_) hint_->SetVisible(watches_.empty());
  if (list_) list_->SetVisible(!watches_.empty());
}

void WatchedPage::UpdateInputLine() {
  if (!inputLine_) return;
  Control* inputBox = manager_->FindControl(QStringLiteral("edtInput"));
  // The trimmed text of edtInput, or empty when there is no such edit.
  inputLine_->SetText(inputBox ? inputBox->Text().trimmed() : QString());
}

void WatchedPage::SetNote(const std::string& text) {
  if (!note_) return;
  note_->SetText(ToQString(text));
  // An empty text hides the note.
  note_->SetVisible(!text.empty());
}

// --- news ---

std::string WatchedPage::ShortName(const Watch& watch) const {
  // The shop as the person typed it, without the scheme.
  std::string name = watch.input;
  const auto scheme = name.find("://");
  if (scheme != std::string::npos) name = name.substr(scheme + 3);
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

// For each watch whose newest result is later than the one recorded at the previous list, or that
// was absent then, and which brought new pictures, a log line and a tray notice are written;
// clicking the notice opens the watch's folder. The first list after start or SetBackend only
// records.
void WatchedPage::NoticeNewRuns(const std::vector<Watch>& watches) {
  std::map<std::int64_t, std::int64_t> now;
  for (const Watch& watch : watches) now[watch.id] = watch.results.empty() ? 0 : watch.results.front().when;
  if (lastRunKnown_) {
    for (const Watch& watch : watches) {
      if (watch.results.empty()) continue;
      auto known = lastRunKnown_->find(watch.id);
      if (known != lastRunKnown_->end() && known->second >= watch.results.front().when) continue;
      const std::int64_t pictures = watch.results.front().newPictures;
      if (pictures <= 0) continue;
      const std::string text =
          FormatText(engine_.ScreenCountText("watch_notice", pictures, "%d 张新图片来自 %s"), {pictures, ShortName(watch)});
      engine_.WriteLog(text);
      const std::string folder = watch.folder;
      // The notice callback holds a QPointer, so a click after the window is gone does nothing.
      QPointer<AlbumWindow> window(&window_);
      window_.ShowTrayNotice(text, [window, folder] {
        if (window) window->OpenFolder(folder);
      });
    }
  }
  // A watch without results is recorded with 0, so its first result later counts as newer.
  lastRunKnown_ = std::move(now);
}

// Each seen time is raised to its watch's newest result; rows are redrawn and the file saved only
// when some time rose.
void WatchedPage::MarkAllSeen() {
  bool changed = false;
  for (const Watch& watch : watches_) {
    if (watch.results.empty()) continue;
    std::int64_t& seen = seen_[watch.id];
    if (seen < watch.results.front().when) {
      seen = watch.results.front().when;
      changed = true;
    }
  }
  if (!changed) return;
  for (const Watch& watch : watches_)
    if (Container* row = RowOf(watch.id)) UpdateRow(row, watch);
  SaveSeen();
}

// The whole map is written as the "number time" lines Bind reads, on a worker, through
// WriteFileAtomic with mode 0600; a failure is only logged.
void WatchedPage::SaveSeen() {
  std::string text;
  for (const auto& [id, when] : seen_) text += std::to_string(id) + " " + std::to_string(when) + "\n";
  const std::string file = SeenFile();
  ++pending_;
  InBackground([this, file, text]() -> std::function<void()> {
    const bool written = WriteFileAtomic(file, text, 0600);
    return [this, written, file] {
      --pending_;
      if (!written) engine_.LogText("log_watch_seen_unwritten", "could not write %s", {file});
    };
  });
}

// The file Bind reads once and SaveSeen rewrites whole, in the program folder.
std::string WatchedPage::SeenFile() const { return engine_.ProgramFolder() + "watch_seen.txt"; }

}  // namespace rivadov
