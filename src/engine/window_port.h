// The window port: the one seam between the engine and a window.
//
// Every effect of the engine on the window is one call here, named after the
// window message it stands for (WM_USER = 1024). "Sent" calls return after the
// window has handled them: the calling worker waits. "Posted" calls are queued
// and return at once. The desktop program runs each call on the window thread;
// the command line runs it on the calling thread and prints; tests record the
// calls. Texts are ANSI. The engine's own share of a handler (what every window
// does, such as clearing the Album list at a listing start) lives in the
// engine; a port calls it from its handler (see listing_job.h, download_job.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace rivadov {

struct AlbumRecord;

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // --- the frame ---

  // WM_USER+2 (1026), sent: the promotion button shows `name` (text before the
  // first "|", tool tip after it) and keeps `address` to open on a click.
  virtual void SetPromotion(const std::string& name, const std::string& address) { (void)name, (void)address; }

  // Posted: the window starts its 3-second promotion timer (timer 2), which shows
  // NextPromotion() (app/app_info.h) on every tick. Started when the
  // promotion list holds two or more entries; it runs until the window ends.
  virtual void StartPromotionRotation() {}

  // WM_USER+3 (1027), sent: ShowMessage with a message kind (message_kinds.h);
  // returns the box result (0 when no box is shown).
  virtual int ShowMessage(const std::string& text, int kind) = 0;

  // WM_USER+4 (1028), sent: the status line shows the text.
  virtual void SetStatusText(const std::string& text) = 0;

  // WM_USER+5 (1029), sent: the title label shows the text.
  virtual void SetTitleText(const std::string& text) { (void)text; }

  // WM_USER+6 (1030), posted: show, restore and raise the window.
  virtual void ShowAndRaise() {}

  // WM_USER+7 (1031), posted: the new-version label becomes visible.
  virtual void ShowNewVersionLabel() {}

  // The tray balloon (flag 2 of ReportMessage), titled with the product name.
  virtual void ShowTrayBalloon(const std::string& text) = 0;

  // Whether a main window exists (the desktop program). Without one, script
  // boxes only go to the log and browser requests answer at once.
  virtual bool HasMainWindow() const = 0;

  // --- the album window ---

  // WM_USER+9 (1033), sent: open `address` in the browser (command 4: unless the
  // shown page already has this address; then only set the navigation event).
  virtual void Navigate(int command, const std::string& address) { (void)command, (void)address; }

  // WM_USER+10 (1034), sent: a listing starts. Calls HandleListingStarted().
  virtual void ListingStarted() = 0;
  // WM_USER+11 (1035), sent: a listing ended. Calls HandleListingEnded().
  virtual void ListingEnded() = 0;
  // WM_USER+12 (1036), sent: a download starts. Calls HandleDownloadStarted().
  virtual void DownloadStarted() {}
  // WM_USER+13 (1037), sent: a download ended. Calls HandleDownloadEnded().
  virtual void DownloadEnded() {}

  // WM_USER+16 (1040), sent: an album is added or shown again; the view makes its tile.
  virtual void AlbumAdded(const std::shared_ptr<AlbumRecord>& album) { (void)album; }
  // Direct call on the window thread: the view drops every tile (sort, search).
  virtual void AlbumViewCleared() {}
  // WM_USER+17 (1041), sent: the album's cover picture is stored (coverFile).
  virtual void CoverReady(const std::shared_ptr<AlbumRecord>& album) { (void)album; }

  // Direct call from the download worker after each picture it stored: the album's
  // number, the picture's number, the album's picture count, the bytes stored for
  // the album so far. The desktop window shows it in the status line already; the
  // command line draws its progress line from it.
  virtual void PictureStored(int album, int picture, int pictures, std::uint64_t albumBytes) {
    (void)album, (void)picture, (void)pictures, (void)albumBytes;
  }
  // The download job's last step: show the folder the pictures went to (the
  // desktop opens it in the file browser).
  virtual void OpenFolder(const std::string& folder) { (void)folder; }

  // WM_USER+18 (1042) and WM_USER+19 (1043), sent: a page grab starts and ends.
  virtual void PageGrabStarted() {}
  virtual void PageGrabEnded() {}

  // WM_USER+20 (1044), sent: the cookie text of the shown page.
  virtual std::string GetPageCookies() { return {}; }
  // WM_USER+21 (1045), sent: asks the browser for the shown page's source (or,
  // with a selector, its element listing); the browser stores it in the engine
  // state's browserSource and sets the source event, possibly after returning.
  virtual void RequestPageSource(const std::string* selector) { (void)selector; }
  // WM_USER+22 (1046), sent: runs script code in the shown page; the browser
  // sets the script event when it has run.
  virtual void RunPageScript(const std::string& code) { (void)code; }
  // WM_USER+23 (1047), sent: the address of the shown page.
  virtual std::string GetPageUrl() { return {}; }

  // WM_USER+25 (1049), posted: the input becomes the guide input and a listing starts.
  virtual void StartGuide() {}

  // The script functions StartGetAlbum and StartDownAlbum: start the job as the
  // window's buttons do; false when the button is disabled (a job runs).
  virtual bool StartListingFromScript() { return false; }
  virtual bool StartDownloadFromScript() { return false; }

  // The answer dialog of answerquestion: shows the question; false when it could
  // not be asked. Fills the answer and the verification code.
  virtual bool AskAnswer(const std::string& question, std::string& answer, std::string& code) {
    (void)question, (void)answer, (void)code;
    return false;
  }
};

// A port with no window: texts go nowhere, boxes answer 0, listings still keep
// the engine's state right.
class NullWindowPort : public WindowPort {
 public:
  int ShowMessage(const std::string&, int) override { return 0; }
  void SetStatusText(const std::string&) override {}
  void ShowTrayBalloon(const std::string&) override {}
  bool HasMainWindow() const override { return false; }
  void ListingStarted() override;
  void ListingEnded() override;
  void DownloadStarted() override;
  void DownloadEnded() override;
};

// The port the engine talks to. Until a front end installs one, a NullWindowPort.
// The installed object must outlive every worker that may still call it.
WindowPort& GetWindowPort();
// Whether a front end has installed a port.
bool HasWindowPort();
void SetWindowPort(WindowPort* port);  // nullptr restores the NullWindowPort

}  // namespace rivadov
