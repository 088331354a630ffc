#include "tool/BanRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "korvane/KorvaneTS3P.h"
#include "tool/Console.h"
#include "tool/EnterPrompt.h"
#include "tool/FailureReport.h"
#include "tool/ProgramFiles.h"
#include "tool/ProgressLine.h"
#include "tool/RunPreparation.h"
#include "tool/RunReport.h"
#include "tool/ServerConnection.h"
#include "tool/ServerJob.h"
#include "tool/StopSignals.h"

namespace korvane::tool {
namespace {

using Clock = std::chrono::steady_clock;

// How often the main thread looks whether the jobs are done, between the
// connection events it hands on to them.
constexpr auto kPoolLook = std::chrono::milliseconds(100);

// End of input ends the wait as well as Enter does.
void WaitForEnter() {
  PromptForEnter();
  std::string ignored;
  tool::ConsoleReadLn(ignored);
}

// What a server's lines begin with: its id, and the instance's address
// when there are several.
std::string ServerName(const Instance& instance, int64_t sid, bool severalInstances) {
  const std::string server = "server " + std::to_string(sid);
  if (!severalInstances) return server;
  return instance.settings->Host() + ":" + std::to_string(instance.settings->Port()) + " " + server;
}

std::string InstanceName(const Instance& instance) {
  return instance.settings->Host() + ":" + std::to_string(instance.settings->Port());
}

// Server=all: the ids the instance lists, on a connection of its own. A
// failure is reported as the instance's, and it gets no jobs.
std::optional<std::vector<int64_t>> ListServers(const Instance& instance, std::string& failure) {
  SetConsolePrefix("[" + InstanceName(instance) + "] ");
  std::unique_ptr<TThreadedKorvaneTS3> client;
  std::optional<std::vector<int64_t>> ids;
  try {
    bool loggedIn = false;
    client = ConnectToServer(*instance.settings, loggedIn);
    LogIn(*client, *instance.settings, loggedIn);
    ConsoleWrite("Listing the virtual servers...");
    ids = ListVirtualServers(*client);
    std::string text;
    for (const int64_t id : *ids) text += (text.empty() ? " " : ", ") + std::to_string(id);
    ConsoleWriteLn(text.empty() ? " none" : text);
    Dispose(client);
  } catch (...) {
    ConsoleWriteLn(FailureLine(std::current_exception()));
    failure = FailureHeadline(std::current_exception());
  }
  SetConsolePrefix("");
  return ids;
}

// Runs the jobs on at most `parallel` threads; the main thread meanwhile
// hands the clients' connection events on. A job not yet begun when a stop
// signal comes is not begun at all.
std::vector<JobOutcome> RunPool(const std::vector<JobTarget>& targets, size_t parallel, const OstrakOptions& options,
                                StopSignals& stop, ProgressMeter* meter) {
  std::vector<JobOutcome> outcomes(targets.size());
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};
  std::vector<std::thread> workers;
  for (size_t worker = 0; worker < std::min(parallel, targets.size()); ++worker) {
    workers.emplace_back([&] {
      for (size_t job; (job = next++) < targets.size(); ++finished) {
        if (const int signal = stop.Received()) {
          outcomes[job].end = JobOutcome::End::Stopped;
          outcomes[job].signal = signal;
          outcomes[job].failure = std::string("not begun: stopped by ") + StopSignalName(signal);
          continue;
        }
        outcomes[job] = RunServerJob(targets[job], options, stop, meter, /*onMainThread=*/false);
      }
    });
  }
  while (finished.load() < targets.size()) ProcessMainThreadQueue(kPoolLook);
  for (std::thread& worker : workers) worker.join();
  return outcomes;
}

// After several servers, those to run again, by settings file.
void ReportServersToResume(RunMode mode, const std::vector<JobTarget>& targets,
                           const std::vector<JobOutcome>& outcomes, const std::vector<const Instance*>& unlisted) {
  std::vector<std::pair<const Instance*, std::string>> resume;
  auto add = [&](const Instance* instance, const std::string& id) {
    for (auto& [which, ids] : resume) {
      if (which == instance) {
        ids += "," + id;
        return;
      }
    }
    resume.emplace_back(instance, id);
  };
  for (size_t i = 0; i < targets.size(); ++i) {
    if (outcomes[i].end != JobOutcome::End::Done) add(targets[i].instance, std::to_string(targets[i].sid));
  }
  for (const Instance* instance : unlisted) add(instance, "all");
  const char* safe = mode == RunMode::Unban ? "bans removed already are passed over"
                                             : "what a server holds already is skipped";
  for (const auto& [instance, ids] : resume) {
    std::cerr << "To finish the servers that did not succeed, run again with Server=" << ids << " in "
              << instance->configPath << " (" << safe << ")\n";
  }
}

}  // namespace

int RunOstrak(const OstrakOptions& options, const std::vector<std::string>& folders) {
  // Before any other thread starts, so that Ctrl-C and SIGTERM reach this
  // run rather than end the program in the middle of it.
  StopSignals stop;
  const auto started = Clock::now();
  const std::string listPath = options.listPath.value_or(FindProgramFile("Ostrak.txt", folders));
  auto waitForEnter = [&] {
    if (options.noWait) return;
    stop.Release();  // Ctrl-C ends the wait, and the program, as it always has
    WaitForEnter();
  };
  // Standard output carries the export: the console's lines go to standard error.
  if (options.mode == RunMode::Export && options.exportPath == "-") ConsoleToErrors();

  // Settings and list are checked before anything is sent.
  std::vector<Instance> instances;
  if (options.configPaths.empty()) {
    instances.push_back({FindProgramFile("ostrak.ini", folders), false, nullptr, {}});
  } else {
    for (const std::string& path : options.configPaths) instances.push_back({path, true, nullptr, {}});
  }
  for (Instance& instance : instances) {
    // Its notices during the run pass a progress line by, as every line does.
    instance.settings = std::make_unique<OstrakSettings>(instance.configPath, instance.named, ConsoleErrors());
    if (const Preparation prepared = PrepareRun(options, *instance.settings, listPath, instance.list, std::cerr);
        prepared != Preparation::Ready) {
      if (prepared == Preparation::InputRefused) waitForEnter();
      return 2;
    }
  }
  const bool severalInstances = instances.size() > 1;
  const ServerChoice firstChoice = instances.front().settings->Servers();
  const bool lone = !severalInstances && !firstChoice.all && firstChoice.ids.size() == 1;
  if (options.mode == RunMode::Export && !lone) {
    WriteUsageError(std::cerr, "--export writes the bans of one virtual server: one settings file, one Server");
    return 2;
  }

  // The progress line, where standard error is a terminal.
  std::optional<ProgressMeter> meter;
  if (options.mode != RunMode::Export && !options.dryRun) meter.emplace();
  ProgressMeter* progressMeter = meter ? &*meter : nullptr;
  auto summarize = [&](const RunCounts& counts) {
    if (meter) meter->Finish();
    if (!options.dryRun) std::cerr << ModeSummaryLine(options.mode, counts, Clock::now() - started) << std::endl;
  };

  if (lone) {
    Instance& instance = instances.front();
    JobOutcome outcome = RunServerJob({&instance, firstChoice.ids.front(), ""}, options, stop, progressMeter,
                                      /*onMainThread=*/true);
    if (meter) meter->Finish();
    if (outcome.counted) summarize(outcome.counts);
    // Asked to stop, the program ends without waiting for Enter.
    if (outcome.end == JobOutcome::End::Stopped && outcome.signal != 0) return 128 + outcome.signal;
    waitForEnter();
    return outcome.end == JobOutcome::End::Done ? 0 : 1;
  }

  std::vector<JobTarget> targets;
  std::vector<ServerRow> unlistedRows;
  std::vector<const Instance*> unlisted;
  size_t parallel = 1;
  for (const Instance& instance : instances) {
    parallel = std::max(parallel, instance.settings->Parallel());
    ServerChoice choice = instance.settings->Servers();
    if (choice.all) {
      std::string failure;
      if (const auto ids = ListServers(instance, failure)) {
        choice.ids = *ids;
      } else {
        unlistedRows.push_back({InstanceName(instance) + " (all)", {}, failure});
        unlisted.push_back(&instance);
      }
    }
    for (const int64_t sid : choice.ids) targets.push_back({&instance, sid, ServerName(instance, sid, severalInstances)});
  }
  const std::vector<JobOutcome> outcomes = RunPool(targets, parallel, options, stop, progressMeter);
  if (meter) meter->Finish();

  std::vector<ServerRow> rows;
  RunCounts total;
  int signal = 0;
  bool allDone = unlisted.empty();
  for (size_t i = 0; i < targets.size(); ++i) {
    rows.push_back({targets[i].name, outcomes[i].counts, outcomes[i].failure});
    total += outcomes[i].counts;
    allDone = allDone && outcomes[i].end == JobOutcome::End::Done;
    if (outcomes[i].end == JobOutcome::End::Stopped && outcomes[i].signal != 0) signal = outcomes[i].signal;
  }
  rows.insert(rows.end(), unlistedRows.begin(), unlistedRows.end());
  std::cerr << ServerTable(options.mode, rows);
  summarize(total);
  ReportServersToResume(options.mode, targets, outcomes, unlisted);
  if (signal != 0) return 128 + signal;
  waitForEnter();
  return allDone ? 0 : 1;
}

}  // namespace korvane::tool
