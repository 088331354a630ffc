// What ostrak writes when a run fails or is cut short: the report
// "<type name>: <message>", the outcome of each ban that was already on its
// way behind the failed one, and where to resume; the lines of a lost and a
// restored connection; and the summary that closes every run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "tool/BanLedger.h"

namespace korvane::tool {

// The report of the exception: the error's type name (readable, never
// mangled), ": " and its message. A message of several lines (the library
// separates them with CR LF) comes out as lines separated by "\n".
std::string FailureLine(const std::exception_ptr& failure);

// The failure in a few words, for a table: the server's error id and text
// for a refusal, else the first line of FailureLine.
std::string FailureHeadline(const std::exception_ptr& failure);

// One line for a ban sent behind the failed one: banned (no failure),
// refused (with the server's error id and text), or without an answer, so
// that it may be banned.
std::string SentTooLine(size_t entryNumber, const std::string& entry, const std::exception_ptr& failure);

// Where to resume after the failure at entry `stopped` (counting from 1) of
// `total`, when entries up to `lastSent` had been sent as well (`lastSent`
// equal to `stopped` when none had): for a run that cannot tell which
// entries the server holds, so that resuming may send some of them again.
// `cause` names what stopped the run ("Ctrl-C", say) when not a failure.
std::string StopLine(size_t stopped, size_t lastSent, size_t total, const std::string& cause = "");
// Where to resume when a run skips what the server already holds: at
// `stopped`, the first entry not known to be banned, without doubling a
// ban. `cause` names what stopped the run ("Ctrl-C", say), when not a
// failure; `refused` says the server refused that entry.
std::string ResumeLine(size_t stopped, size_t total, const std::string& cause, bool refused);

// A ban on its way without an answer when the run ended.
std::string NoAnswerLine(size_t entryNumber, const std::string& entry);
constexpr const char* kNoAnswer = "no answer, it may be banned";

// The connection was lost and is made again: its line, or the end of the
// line begun for the entry on its way (afterOpenLine).
std::string ConnectionLostLine(const std::string& why, bool afterOpenLine);
constexpr const char* kConnectionRestored = "Connection restored";
// Connecting again was given up after `attempts` failed attempts in a row.
std::string GaveUpLine(int32_t attempts, const std::string& why);

// The closing summary, for standard error: "N banned, M already banned,
// K refused, in T s".
std::string SummaryLine(const BanLedger::Counts& counts, std::chrono::steady_clock::duration took);

}  // namespace korvane::tool
