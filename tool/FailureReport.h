// What ostrak writes when a run fails: the report "<type name>: <message>",
// the outcome of each ban that was already on its way behind the failed
// one, and where to resume.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace korvane::tool {

// The report of the exception: the error's type name (readable, never
// mangled), ": " and its message. A message of several lines (the library
// separates them with CR LF) comes out as lines separated by "\n".
std::string FailureLine(const std::exception_ptr& failure);

// One line for a ban sent behind the failed one: banned (no failure),
// refused (with the server's error id and text), or without an answer, so
// that it may be banned.
std::string SentTooLine(size_t entryNumber, const std::string& entry, const std::exception_ptr& failure);

// Where to resume after the failure at entry `stopped` (counting from 1) of
// `total`, when entries up to `lastSent` had been sent as well (`lastSent`
// equal to `stopped` when none had).
std::string StopLine(size_t stopped, size_t lastSent, size_t total);

}  // namespace korvane::tool
