#include "query/AnsweredLines.h"

#include "query/ByteSearch.h"

namespace korvane::detail {

namespace {

// Whether bytes, which hold no LF, hold a byte that opens a line: a line of
// nothing but CRs is an empty line, which the server does not answer.
bool AnyOpensLine(std::string_view bytes) { return bytes.find_first_not_of('\r') != std::string_view::npos; }

}  // namespace

size_t CountAnsweredLines(std::string_view bytes, bool& open) {
  // Between two LFs only whether any byte opens a line counts, so the bytes
  // are not looked at one by one.
  size_t answered = 0;
  for (;;) {
    const size_t lf = FindByte(bytes, 0, '\n');
    if (lf == bytes.size()) {
      open = open || AnyOpensLine(bytes);
      return answered;
    }
    if (open || AnyOpensLine(bytes.substr(0, lf))) ++answered;
    open = false;
    bytes.remove_prefix(lf + 1);
  }
}

}  // namespace korvane::detail
