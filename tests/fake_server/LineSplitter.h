// Splits the bytes a query server receives into lines, as a server does.
#pragma once

#include <cstddef>
#include <string>

namespace korvane::testing {

// LF ends a line; a CR right before or right after it belongs to the end,
// also when it comes in a later piece.
class LineSplitter {
 public:
  template <typename OnLine>
  void Feed(const char* data, size_t size, OnLine&& onLine) {
    for (size_t i = 0; i < size; ++i) {
      const char c = data[i];
      if (afterLf_) {
        afterLf_ = false;
        if (c == '\r') continue;
      }
      if (c != '\n') {
        pending_ += c;
        continue;
      }
      if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
      onLine(pending_);
      pending_.clear();
      afterLf_ = true;
    }
  }

 private:
  std::string pending_;
  bool afterLf_ = false;
};

}  // namespace korvane::testing
