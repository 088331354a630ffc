// The files of the program: the folder it lies in, and whole files read
// with the system's reason when they cannot be.
#pragma once

#include <string>

namespace korvane::tool {

// The folder part of the executable's own path, with its trailing "/";
// "" (the working folder) where the system does not tell it.
std::string ExecutableFolder();

// Reads the whole file into `bytes`. On failure returns false with the errno
// value in `errorNumber` (a folder fails with EISDIR).
bool ReadWholeFile(const std::string& path, std::string& bytes, int& errorNumber);

// The system's text for an errno value, e.g. "No such file or directory".
std::string SystemReason(int errorNumber);

}  // namespace korvane::tool
