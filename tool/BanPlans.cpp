/*
 * Turns a snapshot of the server's ban list into plans without changing the list or sending
 * anything. Each planner walks the bans through InBanOrder, so results follow ban numbers whatever
 * order the list came in, and asks IsAddressBan which of them count. Addresses are compared as
 * plain text, so two spellings of one address are different.
 */
#include "tool/BanPlans.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "tool/ListCheck.h"

namespace korvane::tool {
namespace {

// The positions of the list's bans in the order of their numbers: a server
// lists them so, but nothing promises it.
std::vector<size_t> InBanOrder(const TBanListResponse& list) {
  std::vector<size_t> order(list.banid.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list.banid[a] < list.banid[b]; });
  return order;
}

// A field of a ban list read from a server that did not send it is empty.
template <class T>
T FieldAt(const std::vector<T>& field, size_t index, T fallback = {}) {
  return index < field.size() ? field[index] : fallback;
}

}  // namespace

bool IsAddressBan(const TBanListResponse& list, size_t index) {
  // The index must lie within list.ip, which is read unguarded; a name or uid field that was not
  // sent counts as no rule.
  return !list.ip[index].empty() && FieldAt(list.name, index).empty() && FieldAt(list.uid, index).empty();
}

std::vector<std::vector<int64_t>> UnbanPlan(const std::vector<std::string>& entries, const TBanListResponse& list) {
  std::unordered_map<std::string, std::vector<int64_t>> byAddress;
  for (const size_t index : InBanOrder(list)) {
    if (IsAddressBan(list, index)) byAddress[list.ip[index]].push_back(list.banid[index]);
  }
  std::vector<std::vector<int64_t>> plan(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto found = byAddress.find(entries[i]);
    if (found == byAddress.end()) continue;
    // Taking the numbers and erasing the key leaves a repeated entry nothing: with bans 3 and 7 on
    // A, entries A, B, A give {3, 7}, {}, {}.
    plan[i] = std::move(found->second);
    byAddress.erase(found);
  }
  return plan;
}

ExportPlan PlanExport(const TBanListResponse& list) {
  ExportPlan plan;
  std::unordered_set<std::string> written;
  for (const size_t index : InBanOrder(list)) {
    const std::string& address = list.ip[index];
    // Tested before the insert, so each ban lands in exactly one of leftOut, addresses or
    // duplicates.
    if (!IsAddressBan(list, index) || !IsIpAddress(address)) {
      ++plan.leftOut;
    } else if (written.insert(address).second) {
      plan.addresses.push_back(address);
    } else {
      ++plan.duplicates;
    }
  }
  return plan;
}

std::string ExportText(const ExportPlan& plan) {
  std::string text;
  for (const std::string& address : plan.addresses) text += address + "\n";
  return text;
}

std::vector<Removal> SyncRemovals(const std::vector<std::string>& entries, const TBanListResponse& list,
                                  const BanOwner& owner) {
  const std::unordered_set<std::string> listed(entries.begin(), entries.end());
  std::vector<Removal> removals;
  for (const size_t index : InBanOrder(list)) {
    if (!IsAddressBan(list, index)) continue;
    // Without invoker ids the fallback -1 matches no owner whose id is 0 or more, so nothing is
    // removed for such an owner.
    const bool managed = FieldAt(list.invokercldbid, index, int64_t{-1}) == owner.invokerDatabaseId &&
                         FieldAt(list.reason, index) == owner.reason;
    if (managed && listed.count(list.ip[index]) == 0) removals.push_back({list.banid[index], list.ip[index]});
  }
  return removals;
}

}  // namespace korvane::tool
