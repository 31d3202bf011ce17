#include "tests/support/capture_stderr.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

StderrCapture::StderrCapture() {
  std::error_code ec;
  name_ = (std::filesystem::temp_directory_path(ec) / "tarnvik-stderr-XXXXXX").string();
  file_fd_ = mkstemp(name_.data());
  if (file_fd_ < 0) throw std::runtime_error("cannot create capture file");
  // Gone from the directory at once where the system allows it (a test
  // killed mid-capture leaves nothing); elsewhere once the capture stops.
  if (unlink(name_.c_str()) == 0) name_.clear();
  std::fflush(stderr);
  saved_fd_ = dup(2);
  dup2(file_fd_, 2);
}

StderrCapture::~StderrCapture() {
  stop();
}

void StderrCapture::stop() {
  if (stopped_) return;
  stopped_ = true;
  std::fflush(stderr);
  dup2(saved_fd_, 2);
  close(saved_fd_);
  lseek(file_fd_, 0, SEEK_SET);
  char buf[4096];
  for (;;) {
    const ssize_t n = read(file_fd_, buf, sizeof buf);
    if (n <= 0) break;
    captured_.append(buf, static_cast<size_t>(n));
  }
  close(file_fd_);
  if (!name_.empty()) std::remove(name_.c_str());
}

std::string StderrCapture::text() {
  stop();
  return captured_;
}

std::vector<std::string> StderrCapture::lines() {
  stop();
  std::vector<std::string> out;
  std::string cur;
  for (char ch : captured_) {
    if (ch == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) out.push_back(cur);  // a last line without its newline
  return out;
}

}  // namespace testsupport
