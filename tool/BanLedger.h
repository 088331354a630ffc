// What ostrak knows of the entries of a run and of the server's address
// bans, and what it decides from that: whether an entry is skipped because
// the server holds it already, sent, or held back behind an entry with the
// same address still on its way; and, once the ban list has been read again
// after a lost connection, whether an entry that was on its way then was
// banned or is to be sent again. Decisions only: no I/O.
//
// An address ban is a ban of the list with an address ("ip") and neither a
// name nor a uid rule. It stands for an entry when its address is the
// entry's text exactly as it is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvane/KorvaneTS3A.h"

namespace korvane::tool {

class BanLedger {
 public:
  enum class State {
    Pending,        // to be decided (again)
    OnItsWay,       // sent, its answer to come
    Banned,         // by this run: answered, or found in the ban list after a lost connection
    AlreadyBanned,  // held by the server before this run sent it: skipped
    Refused,        // the server refused it
    Unknown,        // on its way when the connection was lost, or no answer came
  };

  enum class Decision {
    Send,  // now OnItsWay
    Skip,  // now AlreadyBanned
    Wait,  // an entry with the same address is on its way: decide again after its answer
  };

  // entries must outlive the ledger. With skipBanned, an entry the server
  // holds as an address ban is skipped.
  BanLedger(const std::vector<std::string>& entries, bool skipBanned);

  // The server's ban list, as read before the first ban and again after
  // each lost connection (an empty list is read as an empty response). An
  // Unknown entry is Banned when the list holds a ban for its address that
  // was not known before, and Pending again otherwise.
  void ReadBanList(const TBanListResponse& list);
  // The login may not list the bans: nothing is skipped but what this run
  // banned itself, and an Unknown entry is Pending again (sent once more).
  void BanListUnreadable();

  // Decides a Pending entry. Entries are decided in list order (again after
  // a lost connection): an entry is decided after the earlier ones with its
  // address.
  Decision Decide(size_t index);
  void Answered(size_t index, int64_t banid);
  void Refused(size_t index);
  // No answer came (a timeout, or the run stopped): its outcome is unknown.
  void NoAnswer(size_t index);
  // The connection was lost: every entry on its way is Unknown.
  void ConnectionLost();

  State StateOf(size_t index) const { return states_[index]; }
  // The ban that stands for a Banned or AlreadyBanned entry; -1 when the
  // server did not name it.
  int64_t BanIdOf(size_t index) const { return banids_[index]; }
  bool Finished(size_t index) const {
    return states_[index] == State::Banned || states_[index] == State::AlreadyBanned;
  }
  // Whether a run resumed at an unfinished entry skips whatever the server
  // already holds, so that it doubles no ban.
  bool ResumeIsSafe() const { return skipBanned_ && listReadable_; }

  struct Counts {
    size_t banned = 0;
    size_t alreadyBanned = 0;
    size_t refused = 0;
  };
  Counts Count() const;

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  const std::vector<std::string>& entries_;
  const bool skipBanned_;
  bool listReadable_ = true;
  std::vector<State> states_;
  std::vector<int64_t> banids_;
  // For each entry, the one before it with the same address (kNone for the
  // first): what becomes of that one decides a repetition, with no work
  // per ban beyond a look at it.
  std::vector<size_t> earlier_;
  // The server's address bans as last read: address → lowest ban number.
  std::unordered_map<std::string, int64_t> held_;
  // The ban numbers of every list read so far.
  std::unordered_set<int64_t> listed_;
};

}  // namespace korvane::tool
