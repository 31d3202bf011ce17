#pragma once
#include <string>
#include <vector>

namespace testsupport {

// Redirects file descriptor 2 into a temporary file while alive; lines() stops
// the capture (once) and returns what was written, split into whole lines.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::vector<std::string> lines();
  std::string text();

 private:
  void stop();
  int saved_fd_ = -1;
  int file_fd_ = -1;
  std::string name_;  // the capture file, while it still has to be removed
  std::string captured_;
  bool stopped_ = false;
};

}  // namespace testsupport
