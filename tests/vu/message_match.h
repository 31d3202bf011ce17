#pragma once
// A matcher for death-test messages that holds on every system: the regular
// expressions of Google Test differ by system, and paths hold backslashes on
// Windows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace vutest {

class HeadTail : public ::testing::MatcherInterface<const std::string&> {
 public:
  HeadTail(std::string head, std::string tail) : head_(std::move(head)), tail_(std::move(tail)) {}
  bool MatchAndExplain(const std::string& s, ::testing::MatchResultListener*) const override {
    return s.size() >= head_.size() + tail_.size() && s.compare(0, head_.size(), head_) == 0 &&
           s.compare(s.size() - tail_.size(), tail_.size(), tail_) == 0;
  }
  void DescribeTo(std::ostream* os) const override {
    *os << "starts with \"" << head_ << "\" and ends with \"" << tail_ << "\"";
  }

 private:
  std::string head_, tail_;
};

// The message starts with `head` and ends with `tail`.
inline ::testing::Matcher<const std::string&> head_tail(std::string head, std::string tail) {
  return ::testing::MakeMatcher(new HeadTail(std::move(head), std::move(tail)));
}

}  // namespace vutest
