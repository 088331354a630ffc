// ostrak's command line: the input is its arguments, each ended by a zero
// byte. Whatever they are, parsing throws nothing and either accepts them
// or names why not; what it accepts holds together (one mode, an export
// with its file and without --dry-run, --from only where a run resumes),
// and written out again (in both the "--name value" and the "--name=value"
// forms) parses to the same options.
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "tool/Arguments.h"

using namespace korvane;
using fuzz::Require;
using tool::OstrakOptions;

namespace {

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  while (!text.empty()) {
    const size_t end = text.find('\0');
    arguments.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return arguments;
}

bool SameOptions(const OstrakOptions& a, const OstrakOptions& b) {
  return a.configPaths == b.configPaths && a.listPath == b.listPath && a.noWait == b.noWait && a.from == b.from &&
         a.dryRun == b.dryRun && a.mode == b.mode && a.exportPath == b.exportPath && a.help == b.help &&
         a.version == b.version;
}

// The options as a command line; joined: values after "=".
std::vector<std::string> WrittenOut(const OstrakOptions& options, bool joined) {
  std::vector<std::string> arguments;
  auto withValue = [&](const std::string& name, const std::string& value) {
    if (joined) {
      arguments.push_back(name + "=" + value);
    } else {
      arguments.push_back(name);
      arguments.push_back(value);
    }
  };
  for (const std::string& path : options.configPaths) withValue("--config", path);
  if (options.listPath) withValue("--list", *options.listPath);
  if (options.mode == tool::RunMode::Export) withValue("--export", options.exportPath);
  if (options.mode == tool::RunMode::Unban) arguments.push_back("--unban");
  if (options.mode == tool::RunMode::Sync) arguments.push_back("--sync");
  if (options.from != 1) withValue("--from", std::to_string(options.from));
  if (options.noWait) arguments.push_back("--no-wait");
  if (options.dryRun) arguments.push_back("--dry-run");
  if (options.help) arguments.push_back("--help");
  if (options.version) arguments.push_back("--version");
  return arguments;
}

std::optional<OstrakOptions> Parse(const std::vector<std::string>& arguments, std::string& error) {
  try {
    return tool::ParseArguments(arguments, error);
  } catch (...) {
    Require(false, "parsing a command line throws nothing");
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto options = Parse(SplitArguments(fuzz::AsText(data, size)), error);
  if (!options) {
    Require(!error.empty(), "a refused command line is told why");
    return 0;
  }
  Require(options->from >= 1, "--from counts from 1");
  for (const std::string& path : options->configPaths) Require(!path.empty(), "a settings file has a name");
  Require(!options->listPath || !options->listPath->empty(), "a list file has a name");
  const bool exporting = options->mode == tool::RunMode::Export;
  Require(exporting != options->exportPath.empty(), "an export, and only an export, names its file");
  Require(!(exporting && options->dryRun), "an export is no dry run");
  Require(options->from == 1 || options->mode == tool::RunMode::Ban || options->mode == tool::RunMode::Unban,
          "only banning and unbanning resume");
  for (const bool joined : {false, true}) {
    std::string again;
    const auto reparsed = Parse(WrittenOut(*options, joined), again);
    Require(reparsed.has_value() && again.empty(), "accepted options written out are accepted");
    Require(SameOptions(*reparsed, *options), "accepted options written out parse to the same options");
  }
  return 0;
}
