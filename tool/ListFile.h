// Decodes a list file into its lines.
//
// A UTF-8 or UTF-16 (LE or BE) byte-order mark selects the encoding. Without
// one, a file with zero bytes in every other place is UTF-16 (LE when they
// follow the text's bytes, BE when they lead); any other file is UTF-8 when
// it is valid UTF-8 and Windows-1252 otherwise. Lines end at CR LF, CR or LF;
// a final line end adds no line. Lines are not trimmed.
//
// A line that cannot be decoded (a zero byte or character, invalid UTF-8
// after a UTF-8 mark, invalid UTF-16) carries why; its text then shows the
// undecodable parts as U+FFFD.
#pragma once

#include <string>
#include <vector>

namespace korvane::tool {

struct ListLine {
  std::string text;   // UTF-8
  std::string fault;  // empty when the line was decoded
};

struct DecodedList {
  std::string encoding;  // e.g. "UTF-8", "UTF-16LE without byte-order mark"
  std::vector<ListLine> lines;
};

DecodedList DecodeListFile(const std::string& bytes);

}  // namespace korvane::tool
