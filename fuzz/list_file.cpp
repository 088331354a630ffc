// The list-file decoder and the check of its lines on arbitrary bytes:
// whatever the encoding (UTF-8, UTF-16 either way with or without a mark,
// Windows-1252) or damage, it gives valid UTF-8 lines that hold no line
// break; text without a mark or zero byte that is valid UTF-8 and ends in a
// line end comes back line for line; every entry a run would ban is trimmed
// and, unless the list holds patterns, an address.
#include <string>

#include "fuzz/FuzzChecks.h"
#include "tool/ListCheck.h"
#include "tool/ListFile.h"

using namespace korvane;
using fuzz::Require;

namespace {

tool::CheckedLine CheckedAlone(const std::string& text, bool patterns) {
  return tool::CheckList(tool::DecodedList{"UTF-8", {tool::ListLine{text, ""}}}, patterns).lines.front();
}

// Blanks around a decoded line change neither its verdict nor its entry.
void RequireStableUnderBlanks(const tool::ListLine& line, const tool::CheckedLine& verdict, bool patterns) {
  if (!line.fault.empty()) return;
  const tool::CheckedLine padded = CheckedAlone(" \t\xC2\xA0" + line.text + "\xE2\x80\x8B ", patterns);
  Require(padded.verdict == verdict.verdict, "blanks around a line leave its verdict");
  if (verdict.verdict == tool::Verdict::Entry) {
    Require(padded.text == verdict.text, "blanks around an entry leave the entry");
    const tool::CheckedLine again = CheckedAlone(verdict.text, patterns);
    Require(again.verdict == tool::Verdict::Entry && again.text == verdict.text, "an entry checked again is the same");
  }
  const std::string shown = tool::VerdictText(verdict);
  Require(shown.find_first_of("\r\n") == std::string::npos, "a verdict is shown on one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(fuzz::AsText(data, size));
  const tool::DecodedList decoded = tool::DecodeListFile(bytes);
  std::string joined;
  bool anyFault = false;
  for (const tool::ListLine& line : decoded.lines) {
    Require(fuzz::IsValidUtf8(line.text), "a line is valid UTF-8");
    Require(line.text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
            "a line holds no CR, LF or zero byte");
    anyFault = anyFault || !line.fault.empty();
    joined += line.text;
    joined += '\n';
  }
  const bool hasMark = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                       bytes.starts_with("\xFE\xFF");
  if (!hasMark && bytes.find('\0') == std::string::npos && fuzz::IsValidUtf8(bytes) &&
      bytes.find('\r') == std::string::npos && (bytes.empty() || bytes.back() == '\n')) {
    Require(!anyFault, "valid UTF-8 decodes without a fault");
    Require(joined == bytes, "LF-ended UTF-8 text comes back line for line");
  }

  for (const bool patterns : {false, true}) {
    const tool::CheckedList list = tool::CheckList(decoded, patterns);
    Require(list.lines.size() == decoded.lines.size(), "every line has a verdict");
    for (const std::string& entry : list.entries) {
      Require(!entry.empty() && entry.front() != ' ' && entry.back() != ' ' && entry.front() != '#',
              "an entry is trimmed and no comment");
      Require(patterns || tool::IsIpAddress(entry), "an entry is an address");
    }
    if (anyFault) Require(list.Refused() > 0, "a line that cannot be decoded is refused");
    for (size_t i = 0; i < list.lines.size(); ++i) RequireStableUnderBlanks(decoded.lines[i], list.lines[i], patterns);
  }
  return 0;
}
