// ostrak: bans every entry of a list file on one virtual server (see
// tool/Arguments.cpp for its command line; without arguments everything it
// needs lies beside the executable).
#include <iostream>
#include <string>
#include <vector>

#include "tool/Arguments.h"
#include "tool/BanRun.h"
#include "tool/ProgramFiles.h"

#ifndef OSTRAK_VERSION
#define OSTRAK_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  using namespace korvane::tool;
  // Only the streams are used: they need not keep in step with C's stdio,
  // and a console line then costs no stdio call of its own.
  std::ios::sync_with_stdio(false);
  std::string error;
  const auto options = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    WriteUsageError(std::cerr, error);
    return 2;
  }
  if (options->help) {
    std::cout << UsageText();
    return 0;
  }
  if (options->version) {
    std::cout << "ostrak " << OSTRAK_VERSION << "\n";
    return 0;
  }
  return RunOstrak(*options, OwnProgramFileFolders());
}
