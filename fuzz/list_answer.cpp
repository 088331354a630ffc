// Reading a list answer line into its record: every list of a record gets one
// element per entry, whatever the line holds, and each element is the value
// of its own entry. The ServerList parts to read come from the input's length
// (its two low bits), so both the short and the full forms are covered.
// The one-pass reader gives what reading key by key gives, field by field
// and failure for failure, for lists and for the 100-field serverinfo.
#include <exception>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "korvane/KorvaneTS3A.h"
#include "query/commands/BanFields.h"
#include "query/commands/ServerInfoFields.h"
#include "query/commands/SessionFields.h"
#include "tests/RecordDump.h"

using namespace korvane;
using fuzz::Require;

namespace {

template <class Record>
void RequireOnePassAsKeyByKey(std::string_view line, unsigned parts) {
  Require(test_util::Outcome<Record>([&](Record& r) { detail::ReadList(line, r, parts); }) ==
              test_util::Outcome<Record>([&](Record& r) { detail::ReadListKeyByKey(line, r, parts); }),
          "a list read in one pass is what reading key by key gives");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line = fuzz::AsText(data, size);
  const auto entries = detail::SplitEntries(line);

  TBanListResponse bans;
  detail::ReadList(line, bans);
  DescribeFields(bans, [&](const char*, auto& list, const auto&...) {
    Require(list.size() == entries.size(), "a BanList list holds one element per entry");
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    Require(bans.banid[i] == detail::ReadInt("banid", entries[i]), "banid comes from its own entry");
    Require(bans.reason[i] == detail::ReadStr("reason", entries[i]), "reason comes from its own entry");
  }

  // What the caller's record held before must not show through.
  TBanListResponse reused;
  DescribeFields(reused, [](const char*, auto& list, const auto&...) { list.resize(3); });
  detail::ReadList(line, reused);
  Require(reused.banid == bans.banid && reused.ip == bans.ip && reused.enforcements == bans.enforcements,
          "a reused record reads as a fresh one");

  const unsigned parts = static_cast<unsigned>(size & 3);
  TServerListResponse servers;
  detail::ReadList(line, servers, parts);
  DescribeFields(servers, [&](const char*, auto& list, const auto&... modifiers) {
    const size_t expected = detail::Enabled(parts, modifiers...) ? entries.size() : 0;
    Require(list.size() == expected, "a ServerList list holds one element per entry, or none when not read");
  });

  RequireOnePassAsKeyByKey<TBanListResponse>(line, ~0u);
  RequireOnePassAsKeyByKey<TServerListResponse>(line, parts);
  Require(test_util::Outcome<TServerInfoResponse>([&](TServerInfoResponse& r) { detail::ReadRecord(line, r); }) ==
              test_util::Outcome<TServerInfoResponse>([&](TServerInfoResponse& r) { detail::ReadRecordKeyByKey(line, r); }),
          "a record read in one pass is what reading key by key gives");
  return 0;
}
