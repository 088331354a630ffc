// What ostrak's modes beside banning do with the server's ban list, decided
// apart from any I/O: which bans an unban removes, which bans an export
// writes and which it leaves out, and what a sync adds and removes.
//
// An address ban is a ban with an address ("ip") and neither a name nor a
// uid rule (as for BanLedger); it stands for an entry whose text is its
// address exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane/KorvaneTS3A.h"

namespace korvane::tool {

bool IsAddressBan(const TBanListResponse& list, size_t index);

// --unban: for each entry, the numbers of the address bans with its text,
// lowest first; an entry listed twice gets them the first time only.
std::vector<std::vector<int64_t>> UnbanPlan(const std::vector<std::string>& entries, const TBanListResponse& list);

// --export: the addresses of the address bans, in the order of their ban
// numbers, each once; what is left out is counted.
struct ExportPlan {
  std::vector<std::string> addresses;
  size_t leftOut = 0;     // name and identity bans, and address bans that are patterns
  size_t duplicates = 0;  // further bans of an address already written
};
ExportPlan PlanExport(const TBanListResponse& list);
// The list file of an export: UTF-8, one address a line.
std::string ExportText(const ExportPlan& plan);

// Who made a ban and why: the bans a list manages are those this login made
// with the run's Reason.
struct BanOwner {
  int64_t invokerDatabaseId;
  std::string reason;
};

// --sync: the managed address bans whose address the list no longer holds,
// in ban order. What the list holds and the server lacks is added as a
// run adds it (skipping what the server holds).
struct Removal {
  int64_t banid;
  std::string address;
};
std::vector<Removal> SyncRemovals(const std::vector<std::string>& entries, const TBanListResponse& list,
                                  const BanOwner& owner);

}  // namespace korvane::tool
