/*
 * Turns exceptions and run figures into the lines a run prints. FailureLine rethrows the stored
 * exception and picks name and message by its type; FailureHeadline and SentTooLine fall back on
 * it for failures other than a server refusal. StopLine and ResumeLine share StoppedAt for their
 * opening words. The functions keep no state and only return text.
 */
#include "tool/FailureReport.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "korvane/KorvaneTS3Errors.h"

namespace korvane::tool {
namespace {

// The search goes on behind the inserted text, so a replacement that holds `from` again is not
// replaced once more. `from` must not be empty, since an empty string is found at every position.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The library's errors name themselves; anything else (std::bad_alloc, say)
// is named by its demangled class name, without the ABI's inline namespace.
std::string ForeignTypeName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = -1;
  // The demangler allocates its result with malloc, so the pointer releases it with free.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
  return Replaced(name, "::__cxx11", "");
}

// The library's advice for a timeout names a setting of another program;
// ostrak's own are FloodCommands and FloodSeconds.
std::string WithOstraksTimeoutAdvice(const std::string& message) {
  return Replaced(message, "erhöhe die „Befehle bis Flood“.",
                  "begrenze mit FloodCommands und FloodSeconds in den Einstellungen, wie viele Befehle ostrak "
                  "sendet.");
}

}  // namespace

// Rethrowing is how the type of a stored exception is found out; the pointer must hold one. The
// catch clauses are tried in order, so the narrower types stand before std::exception.
std::string FailureLine(const std::exception_ptr& failure) {
  std::string typeName;
  std::string message;
  try {
    std::rethrow_exception(failure);
  } catch (const TTimeoutError& error) {
    typeName = error.TypeName();
    message = WithOstraksTimeoutAdvice(error.what());
  } catch (const TKorvaneError& error) {
    typeName = error.TypeName();
    message = error.what();
  } catch (const std::exception& error) {
    typeName = ForeignTypeName(error);
    message = error.what();
  } catch (...) {
    typeName = "UnknownError";
    message = "an error of unknown type";
  }
  // With CR LF turned into LF here, FailureHeadline can cut at the first LF without keeping a
  // stray CR.
  return typeName + ": " + Replaced(message, "\r\n", "\n");
}

std::string FailureHeadline(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const TTS3Error& refused) {
    return "refused (" + std::to_string(refused.Error().id) + ": " + refused.Error().message + ")";
  } catch (...) {
  }
  const std::string report = FailureLine(failure);
  // A message of one line has no LF: find gives npos and substr keeps it whole.
  return report.substr(0, report.find('\n'));
}

std::string SentTooLine(size_t entryNumber, const std::string& entry, const std::exception_ptr& failure) {
  std::string outcome = "banned";
  // No exception means the ban went through. A refusal is an answer too, so its outcome is
  // certain; any other failure leaves open whether the ban took effect.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const TTS3Error& refused) {
      outcome = "refused (" + std::to_string(refused.Error().id) + ": " + refused.Error().message + ")";
    } catch (...) {
      const std::string report = FailureLine(failure);
      outcome = "no answer, it may be banned (" + report.substr(0, report.find(':')) + ")";
    }
  }
  return "Entry " + std::to_string(entryNumber) + " was sent too: " + entry + "... " + outcome;
}

namespace {

std::string StoppedAt(size_t stopped, size_t total, const std::string& cause) {
  return "Stopped" + (cause.empty() ? "" : " on " + cause) + " at entry " + std::to_string(stopped) + " of " +
         std::to_string(total);
}

}  // namespace

// With stopped 5 and lastSent 7 of 9, the line names entries 6 to 7 as sent too, says that --from
// 5 sends them once more and offers --from 8. With lastSent equal to stopped neither branch runs,
// and the second offer is simply the next entry.
std::string StopLine(size_t stopped, size_t lastSent, size_t total, const std::string& cause) {
  const std::string n = std::to_string(stopped);
  std::string line = StoppedAt(stopped, total, cause);
  std::string again = "--from " + n + " tries it again";
  std::string after = "goes on after it";
  if (lastSent == stopped + 1) {
    line += ", entry " + std::to_string(lastSent) + " was sent too";
    again += " and sends it once more";
  } else if (lastSent > stopped + 1) {
    line += ", entries " + std::to_string(stopped + 1) + " to " + std::to_string(lastSent) + " were sent too";
    again += " and sends them once more";
    after = "goes on after them";
  }
  return line + ": " + again + ", --from " + std::to_string(lastSent + 1) + " " + after;
}

std::string ResumeLine(size_t stopped, size_t total, const std::string& cause, bool refused) {
  const std::string n = std::to_string(stopped);
  std::string line = StoppedAt(stopped, total, cause) + ": --from " + n + " resumes there";
  // Only a refused entry gets a second offer, which steps past it: stopped 5 offers --from 6.
  if (refused) line += ", --from " + std::to_string(stopped + 1) + " goes on after it";
  return line + "; what the server already holds is skipped, so no ban is doubled";
}

std::string NoAnswerLine(size_t entryNumber, const std::string& entry) {
  return "Entry " + std::to_string(entryNumber) + " was on its way: " + entry + "... " + kNoAnswer;
}

std::string ConnectionLostLine(const std::string& why, bool afterOpenLine) {
  return std::string(afterOpenLine ? " connection" : "Connection") + " lost (" + why + "), connecting again";
}

std::string GaveUpLine(int32_t attempts, const std::string& why) {
  return "Connecting again failed " + std::to_string(attempts) + (attempts == 1 ? " time" : " times") +
         " in a row, the last time: " + why;
}

std::string SummaryLine(const BanLedger::Counts& counts, std::chrono::steady_clock::duration took) {
  // Whole tenths, cut off and not rounded: 1299 ms gives 12, shown as 1.2 s.
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 100;
  return std::to_string(counts.banned) + " banned, " + std::to_string(counts.alreadyBanned) + " already banned, " +
         std::to_string(counts.refused) + " refused, in " + std::to_string(tenths / 10) + "." +
         std::to_string(tenths % 10) + " s";
}

}  // namespace korvane::tool
