// The window port: the one seam between the engine and a window.
//
// Every effect of the engine on the window is one call here, named after the
// window message it stands for. "Sent" calls return after the window has handled
// them (the caller waits); "posted" calls are queued. The desktop program runs
// each call on the window thread; the command line runs it on the calling thread
// and prints; tests record the calls. Texts are ANSI.
#pragma once

#include <string>

namespace rivadov {

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // WM_USER+3 (1027), sent: ShowMessage with a message kind (see message_kinds.h);
  // returns the box result (0 when no box is shown).
  virtual int ShowMessage(const std::string& text, int kind) = 0;

  // WM_USER+4 (1028), sent: the status line shows the text.
  virtual void SetStatusText(const std::string& text) = 0;

  // The tray balloon of the main window (flag 2 of ReportMessage), titled with the
  // product display name.
  virtual void ShowTrayBalloon(const std::string& text) = 0;

  // Whether a main window exists (the desktop program). Without one, script
  // boxes only go to the log and browser requests answer at once.
  virtual bool HasMainWindow() const = 0;
};

// A port with no window: texts go nowhere, boxes answer 0.
class NullWindowPort : public WindowPort {
 public:
  int ShowMessage(const std::string&, int) override { return 0; }
  void SetStatusText(const std::string&) override {}
  void ShowTrayBalloon(const std::string&) override {}
  bool HasMainWindow() const override { return false; }
};

// The port the engine talks to. Until a front end installs one, a NullWindowPort.
// The installed object must outlive every worker that may still call it.
WindowPort& GetWindowPort();
// Whether a front end has installed a port.
bool HasWindowPort();
void SetWindowPort(WindowPort* port);  // nullptr restores the NullWindowPort

}  // namespace rivadov
