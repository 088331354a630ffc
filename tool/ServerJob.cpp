#include "tool/ServerJob.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "tool/BanLedger.h"
#include "tool/BanLoop.h"
#include "tool/Console.h"
#include "tool/FailureReport.h"
#include "tool/ModeRuns.h"
#include "tool/RunPreparation.h"
#include "tool/ServerConnection.h"
#include "tool/SessionKeeper.h"

namespace korvane::tool {
namespace {

using Client = TThreadedKorvaneTS3;

// How long the answers of the commands on their way are awaited after a
// stop signal: a silent server holds the run up no longer than this and a
// poll.
constexpr int32_t kStopAnswerWaitMs = 1000;

void ReportSkipped(size_t first) {
  if (first > 0) ConsoleWriteLn("Skipping entries 1 to " + std::to_string(first));
}

// The default run: every entry banned, what the server holds skipped.
void RunBans(ModeContext& context, std::optional<BanLedger>& ledger) {
  const std::vector<std::string>& entries = context.list.entries;
  const size_t first = static_cast<size_t>(context.options.from - 1);
  ReportSkipped(std::min(first, entries.size()));
  const bool skipBanned = context.settings.SkipBanned();
  ledger.emplace(entries, skipBanned);
  // The ban list tells what to skip, and after a lost connection what
  // became of the bans on their way.
  if (first < entries.size() &&
      (skipBanned || (context.session.Reconnecting() && !context.options.dryRun))) {
    if (const auto refusal =
            context.session.Retrying([&] { return ReadBanList(context.client, *ledger); })) {
      WarnBanListUnreadable(*refusal);
    }
  }
  if (context.options.dryRun) {
    ShowVerdicts(context.list, first, &*ledger);
  } else {
    BanLoop(context.client, context.settings, entries, *ledger, context.session, context.stop, context.progress)
        .Run(first);
  }
}

std::string DoneLine(const OstrakOptions& options) {
  if (!options.dryRun) return "Done";
  return options.mode == RunMode::Ban ? "Done (dry run: nothing banned)" : "Done (dry run: nothing changed)";
}

// Where a run that removes bans may resume: it is safe to repeat, so the
// same command finishes it.
void ReportModeResume(const OstrakOptions& options, const Progress& progress, const std::string& cause) {
  const std::string stopped = "Stopped" + (cause.empty() ? "" : " on " + cause);
  if (options.mode == RunMode::Unban && progress.current > 0) {
    ConsoleWriteLn(stopped + " at entry " + std::to_string(progress.current) + " of " +
                   std::to_string(progress.total) + ": --unban --from " + std::to_string(progress.current) +
                   " resumes there");
  } else if (options.mode == RunMode::Sync) {
    ConsoleWriteLn(stopped + " before the bans were in step with the list: --sync again finishes it");
  }
}

}  // namespace

JobOutcome RunServerJob(const JobTarget& target, const OstrakOptions& options, StopSignals& stop,
                        ProgressMeter* meter, bool onMainThread) {
  SetConsolePrefix(target.name.empty() ? "" : "[" + target.name + "] ");
  const Instance& instance = *target.instance;
  // Duration and Reason are read anew before each ban: a job of its own
  // thread keeps a settings object of its own for that.
  std::unique_ptr<OstrakSettings> own;
  const OstrakSettings* settings = instance.settings.get();
  if (!onMainThread) {
    own = std::make_unique<OstrakSettings>(instance.configPath, instance.named, ConsoleErrors());
    own->Load();
    settings = own.get();
  }
  const bool removes = options.mode == RunMode::Unban || options.mode == RunMode::Sync;
  const size_t first = static_cast<size_t>(options.from - 1);
  JobOutcome outcome;
  Progress progress;
  progress.meter = meter;
  std::optional<BanLedger> ledger;
  bool begun = false;
  size_t stopAction = 0;
  auto cancelStopAction = [&] {
    if (stopAction != 0) stop.CancelOnStop(stopAction);
    stopAction = 0;
  };
  std::unique_ptr<Client>& client = outcome.client;
  try {
    bool loggedIn = false;
    client = ConnectToServer(*settings, loggedIn);
    // Asked to stop, the run waits only briefly for the answers on their way.
    stopAction = stop.OnStop([&client] { client->SetTimeout(kStopAnswerWaitMs); });
    SessionKeeper session(*client, *settings, stop, onMainThread);
    session.Retrying([&] { LogIn(*client, *settings, loggedIn); });
    try {
      session.Retrying([&] { SelectServer(*client, target.sid); });
      ModeContext context{*client, *settings, instance.list, options, session, stop, progress, outcome.counts};
      begun = true;
      switch (options.mode) {
        case RunMode::Ban:
          RunBans(context, ledger);
          break;
        case RunMode::Unban:
          RunUnban(context);
          break;
        case RunMode::Export:
          RunExport(context);
          break;
        case RunMode::Sync:
          RunSync(context, ledger);
          break;
      }
    } catch (...) {
      // From here on the connection is closed before the failure is reported.
      cancelStopAction();
      Dispose(client);
      throw;
    }
    cancelStopAction();
    ConsoleWriteLn(DoneLine(options));
    Dispose(client);
  } catch (const RunCutShort& cut) {
    cancelStopAction();
    outcome.end = JobOutcome::End::Stopped;
    outcome.signal = cut.signal;
    const std::string cause = cut.signal != 0 ? StopSignalName(cut.signal) : "";
    if (!removes && ledger && progress.total > 0) {
      ReportResume(*ledger, first, progress, cause);
    } else if (removes) {
      ReportModeResume(options, progress, cause);
    }
    outcome.failure = cut.signal != 0 ? "stopped by " + cause : "connection lost";
  } catch (...) {
    cancelStopAction();
    const std::string report = FailureLine(std::current_exception());
    ConsoleWriteLn(report);
    for (const std::string& line : progress.sentToo) ConsoleWriteLn(line);
    if (!removes && ledger && progress.current > 0) {
      ReportResume(*ledger, first, progress, "");
    } else if (removes) {
      ReportModeResume(options, progress, "");
    }
    outcome.end = JobOutcome::End::Failed;
    outcome.failure = FailureHeadline(std::current_exception());
  }
  if (ledger) outcome.counts.Add(ledger->Count());
  outcome.counted = options.mode == RunMode::Ban ? ledger.has_value() : begun;
  SetConsolePrefix("");
  return outcome;
}

}  // namespace korvane::tool
