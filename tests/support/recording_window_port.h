// A window port that records every call in order, for tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/window_port.h"

namespace rivadov::test {

class RecordingWindowPort : public WindowPort {
 public:
  RecordingWindowPort() { SetWindowPort(this); }
  ~RecordingWindowPort() override { SetWindowPort(nullptr); }

  int ShowMessage(const std::string& text, int kind) override;
  void SetStatusText(const std::string& text) override;
  void ShowTrayBalloon(const std::string& text) override;
  bool HasMainWindow() const override { return hasMainWindow; }

  // Calls as "status|text", "balloon|text", "message|kind|text".
  std::vector<std::string> Calls() const;
  void Clear();

  bool hasMainWindow = true;
  int messageResult = 1;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace rivadov::test
