// One virtual server's part of a run: connect, log in, select the server,
// do the mode's work, and report each step on the console; what became of
// it is returned for the closing report. A lone run is one such job on the
// main thread, without a prefix; with several servers each job runs on a
// thread of a pool, its lines prefixed by its server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "korvane/KorvaneTS3P.h"
#include "tool/Arguments.h"
#include "tool/ListCheck.h"
#include "tool/OstrakSettings.h"
#include "tool/ProgressLine.h"
#include "tool/RunReport.h"
#include "tool/StopSignals.h"

namespace korvane::tool {

// One settings file (--config) with the list as its settings read it.
struct Instance {
  std::string configPath;
  bool named = false;  // given by --config: it must exist
  std::unique_ptr<OstrakSettings> settings;
  CheckedList list;
};

struct JobTarget {
  const Instance* instance = nullptr;
  int64_t sid = 0;
  std::string name;  // what its lines begin with, e.g. "server 3"; "" for a lone run
};

struct JobOutcome {
  enum class End { Done, Failed, Stopped };
  End end = End::Done;
  int signal = 0;        // Stopped by this signal; 0 when reconnecting gave up
  bool counted = false;  // the work began: the counts say what it did
  RunCounts counts;
  std::string failure;   // what ended it early, in a few words
  // After a failure before the server was selected, the connection stays
  // open until the program ends.
  std::unique_ptr<TThreadedKorvaneTS3> client;
};

// onMainThread: the job runs on the program's main thread (a lone run),
// with the instance's settings; otherwise it reads the settings file anew
// for a settings object of its own, and its notices are prefixed too.
JobOutcome RunServerJob(const JobTarget& target, const OstrakOptions& options, StopSignals& stop,
                        ProgressMeter* meter, bool onMainThread);

}  // namespace korvane::tool
