// --export: the server's address bans as a list file that a run reads back
// unchanged.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tool/BanPlans.h"
#include "tool/Console.h"
#include "tool/ModeRuns.h"
#include "tool/ProgramFiles.h"
#include "tool/ServerConnection.h"

namespace korvane::tool {
namespace {

// Written beside the file and renamed over it, so that a failed export
// leaves an earlier file whole.
void WriteListFile(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      const int error = errno;
      std::remove(partial.c_str());
      throw std::runtime_error("the list " + path + " cannot be written: " + SystemReason(error));
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(partial.c_str());
    throw std::runtime_error("the list " + path + " cannot be written: " + SystemReason(error));
  }
}

}  // namespace

void RunExport(ModeContext& context) {
  const TBanListResponse bans = context.session.Retrying([&] { return ReadAllBans(context.client); });
  const ExportPlan plan = PlanExport(bans);
  const std::string& path = context.options.exportPath;
  ConsoleWrite("Exporting the address bans...");
  if (path == "-") {
    std::cout << ExportText(plan) << std::flush;
  } else {
    WriteListFile(path, ExportText(plan));
  }
  context.counts.exported = plan.addresses.size();
  context.counts.leftOut = plan.leftOut;
  ConsoleWriteLn(" " + std::to_string(plan.addresses.size()) +
                 (plan.addresses.size() == 1 ? " address" : " addresses") + " written to " +
                 (path == "-" ? std::string("standard output") : path));
}

}  // namespace korvane::tool
