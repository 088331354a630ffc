#include "tool/BanLedger.h"

#include <algorithm>
#include <deque>

namespace korvane::tool {

BanLedger::BanLedger(const std::vector<std::string>& entries, bool skipBanned)
    : entries_(entries), skipBanned_(skipBanned), states_(entries.size(), State::Pending), banids_(entries.size(), -1) {}

void BanLedger::ReadBanList(const TBanListResponse& list) {
  listReadable_ = true;
  held_.clear();
  // Bans the ledger has not seen before, by address, lowest number first:
  // what became of the entries on their way when the connection was lost.
  std::unordered_map<std::string, std::deque<int64_t>> fresh;
  for (size_t i = 0; i < list.banid.size(); ++i) {
    const int64_t banid = list.banid[i];
    const bool fromBefore = !knownBans_.insert(banid).second;
    const std::string& address = list.ip[i];
    if (address.empty() || !list.name[i].empty() || !list.uid[i].empty()) continue;
    const auto [known, inserted] = held_.try_emplace(address, banid);
    if (!inserted) known->second = std::min(known->second, banid);
    if (!fromBefore) fresh[address].push_back(banid);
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
    if (const auto sent = onTheirWay_.find(address); sent != onTheirWay_.end() && sent->second > 0) {
      return Decision::Wait;
    }
  }
  states_[index] = State::OnItsWay;
  ++onTheirWay_[address];
  return Decision::Send;
}

void BanLedger::Answered(size_t index, int64_t banid) {
  Settle(index, State::Banned);
  banids_[index] = banid;
  if (banid >= 0) knownBans_.insert(banid);
  held_.try_emplace(entries_[index], banid);
}

void BanLedger::Refused(size_t index) { Settle(index, State::Refused); }

void BanLedger::NoAnswer(size_t index) { Settle(index, State::Unknown); }

void BanLedger::ConnectionLost() {
  std::replace(states_.begin(), states_.end(), State::OnItsWay, State::Unknown);
  onTheirWay_.clear();
}

BanLedger::Counts BanLedger::Count() const {
  Counts counts;
  for (const State state : states_) {
    counts.banned += state == State::Banned;
    counts.alreadyBanned += state == State::AlreadyBanned;
    counts.refused += state == State::Refused;
  }
  return counts;
}

void BanLedger::Settle(size_t index, State state) {
  if (states_[index] == State::OnItsWay) {
    const auto sent = onTheirWay_.find(entries_[index]);
    if (sent != onTheirWay_.end() && sent->second > 0) --sent->second;
  }
  states_[index] = state;
}

}  // namespace korvane::tool
