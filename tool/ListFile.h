// Loads a text file as a list of lines.
//
// A UTF-8 or UTF-16 (LE or BE) byte-order mark selects the encoding; without
// one the file is UTF-8 when it is valid UTF-8 and Windows-1252 otherwise.
// Lines end at CR LF, CR or LF; a final line end adds no line. Lines are not
// trimmed, and an empty line inside the file is a line like any other.
#pragma once

#include <string>
#include <vector>

namespace korvane::tool {

// The lines of the file as UTF-8 text. Throws TFileError.
std::vector<std::string> LoadListFile(const std::string& path);
// The same for bytes already in memory.
std::vector<std::string> DecodeListFile(const std::string& bytes);

}  // namespace korvane::tool
