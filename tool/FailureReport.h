// The line ostrak writes when a run fails: "<type name>: <message>".
#pragma once

#include <exception>
#include <string>

namespace korvane::tool {

// The report of the exception: the error's type name (readable, never
// mangled), ": " and its message. A message of several lines (the library
// separates them with CR LF) comes out as lines separated by "\n".
std::string FailureLine(const std::exception_ptr& failure);

}  // namespace korvane::tool
