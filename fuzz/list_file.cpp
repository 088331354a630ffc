// The list-file decoder on arbitrary bytes: whatever the encoding (UTF-8,
// UTF-16 either way, Windows-1252) or damage, it gives valid UTF-8 lines
// that hold no line break; text without a byte-order mark that is valid
// UTF-8 and ends in a line end comes back line for line.
#include <string>

#include "fuzz/FuzzChecks.h"
#include "tool/ListFile.h"

using namespace korvane;
using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(fuzz::AsText(data, size));
  const std::vector<std::string> lines = tool::DecodeListFile(bytes);
  std::string joined;
  for (const std::string& line : lines) {
    Require(fuzz::IsValidUtf8(line), "an entry is valid UTF-8");
    Require(line.find_first_of("\r\n") == std::string::npos, "an entry holds no CR or LF");
    joined += line;
    joined += '\n';
  }
  const bool hasMark = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                       bytes.starts_with("\xFE\xFF");
  if (!hasMark && fuzz::IsValidUtf8(bytes) && bytes.find('\r') == std::string::npos &&
      (bytes.empty() || bytes.back() == '\n')) {
    Require(joined == bytes, "LF-ended UTF-8 text comes back line for line");
  }
  return 0;
}
