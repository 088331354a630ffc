// Which of the bytes a client writes end a line the server answers.
//
// A query server reads a line up to its LF and ignores the CRs around it;
// it answers every line that holds anything else, one answer per line, in
// the order the lines came, and nothing else. A line may be written in
// several pieces: what counts is whether a line is open (begun and not yet
// ended) when a write starts.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvane::detail {

// How many answered lines these bytes end when written after the bytes
// before them; open tells whether a line was open before them, and is set
// to whether one is open after them.
size_t CountAnsweredLines(std::string_view bytes, bool& open);

}  // namespace korvane::detail
