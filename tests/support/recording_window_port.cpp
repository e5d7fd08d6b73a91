#include "support/recording_window_port.h"

namespace rivadov::test {

int RecordingWindowPort::ShowMessage(const std::string& text, int kind) {
  std::lock_guard lock(mutex_);
  calls_.push_back("message|" + std::to_string(kind) + "|" + text);
  return messageResult;
}

void RecordingWindowPort::SetStatusText(const std::string& text) {
  std::lock_guard lock(mutex_);
  calls_.push_back("status|" + text);
}

void RecordingWindowPort::ShowTrayBalloon(const std::string& text) {
  std::lock_guard lock(mutex_);
  calls_.push_back("balloon|" + text);
}

std::vector<std::string> RecordingWindowPort::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void RecordingWindowPort::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

}  // namespace rivadov::test
