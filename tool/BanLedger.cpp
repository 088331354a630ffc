/*
 * Keeps one state and one ban number per entry, and moves the states as bans are decided, sent,
 * answered or lost. Decide turns a Pending entry into a skip, a send or a wait; Answered, Refused
 * and NoAnswer then record the outcome. After a lost connection, ConnectionLost makes the entries
 * on their way Unknown, and ReadBanList or BanListUnreadable must follow to settle them before
 * they are decided again.
 */
#include "tool/BanLedger.h"

#include <algorithm>
#include <deque>
#include <string_view>

namespace korvane::tool {

BanLedger::BanLedger(const std::vector<std::string>& entries, bool skipBanned)
    : entries_(entries),
      skipBanned_(skipBanned),
      states_(entries.size(), State::Pending),
      banids_(entries.size(), -1),
      earlier_(skipBanned ? entries.size() : 0, kNone) {
  // Holds the latest index of each address: for the entries A, B, A, A, earlier_ becomes kNone,
  // kNone, 0, 2. Without skipBanned, earlier_ is empty and the loop does nothing.
  std::unordered_map<std::string_view, size_t> last;
  for (size_t index = 0; index < earlier_.size(); ++index) {
    const auto [found, first] = last.try_emplace(entries[index], index);
    if (first) continue;
    earlier_[index] = found->second;
    found->second = index;
  }
}

void BanLedger::ReadBanList(const TBanListResponse& list) {
  listReadable_ = true;
  held_.clear();
  // Bans not seen before, in a list or in an answer, by address, lowest
  // number first: what became of the entries on their way when the
  // connection was lost.
  std::unordered_set<int64_t> answered;
  for (size_t index = 0; index < states_.size(); ++index) {
    if (states_[index] == State::Banned) answered.insert(banids_[index]);
  }
  std::unordered_map<std::string, std::deque<int64_t>> fresh;
  for (size_t i = 0; i < list.banid.size(); ++i) {
    const int64_t banid = list.banid[i];
    // The insert comes first so that every number is recorded, even of bans the next test passes
    // over.
    const bool seen = !listed_.insert(banid).second || answered.count(banid) > 0;
    const std::string& address = list.ip[i];
    if (address.empty() || !list.name[i].empty() || !list.uid[i].empty()) continue;
    const auto [known, inserted] = held_.try_emplace(address, banid);
    if (!inserted) known->second = std::min(known->second, banid);
    if (!seen) fresh[address].push_back(banid);
  }
  for (auto& [address, banids] : fresh) std::sort(banids.begin(), banids.end());
  for (size_t index = 0; index < states_.size(); ++index) {
    if (states_[index] != State::Unknown) continue;
    const auto found = fresh.find(entries_[index]);
    if (found == fresh.end() || found->second.empty()) {
      states_[index] = State::Pending;
      continue;
    }
    states_[index] = State::Banned;
    // Each new ban stands for one entry only: with two Unknown entries of one address and the new
    // bans 7 and 9, the first gets 7 and the second 9; with 7 alone, the second is Pending again.
    banids_[index] = found->second.front();
    found->second.pop_front();
  }
}

void BanLedger::BanListUnreadable() {
  listReadable_ = false;
  std::replace(states_.begin(), states_.end(), State::Unknown, State::Pending);
}

BanLedger::Decision BanLedger::Decide(size_t index) {
  const std::string& address = entries_[index];
  // An empty entry is no address (the server refuses it): nothing to skip or wait for.
  if (skipBanned_ && !address.empty()) {
    if (const auto held = held_.find(address); held != held_.end()) {
      states_[index] = State::AlreadyBanned;
      banids_[index] = held->second;
      return Decision::Skip;
    }
    if (const size_t before = earlier_[index]; before != kNone) {
      switch (states_[before]) {
        case State::Banned:
        case State::AlreadyBanned:
          states_[index] = State::AlreadyBanned;
          banids_[index] = banids_[before];
          return Decision::Skip;
        // A refused ban left nothing on the server, so the repetition is sent.
        case State::Refused:
          break;
        default:  // on its way, or to be decided again
          // The state is left as it was, so the caller can ask again.
          return Decision::Wait;
      }
    }
  }
  states_[index] = State::OnItsWay;
  return Decision::Send;
}

void BanLedger::Answered(size_t index, int64_t banid) {
  states_[index] = State::Banned;
  banids_[index] = banid;
}

void BanLedger::Refused(size_t index) { states_[index] = State::Refused; }

void BanLedger::NoAnswer(size_t index) { states_[index] = State::Unknown; }

void BanLedger::ConnectionLost() { std::replace(states_.begin(), states_.end(), State::OnItsWay, State::Unknown); }

BanLedger::Counts BanLedger::Count() const {
  Counts counts;
  for (const State state : states_) {
    counts.banned += state == State::Banned;
    counts.alreadyBanned += state == State::AlreadyBanned;
    counts.refused += state == State::Refused;
  }
  return counts;
}

}  // namespace korvane::tool
