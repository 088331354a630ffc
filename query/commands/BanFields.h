// Field listings of the ban and complaint records: each field once, its
// query key and the member that receives its value (see query/RecordReader.h).
#pragma once

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"

namespace korvane {

template <class Visit>
void DescribeFields(TBanListResponse& r, Visit&& field) {
  FIELD(banid);
  FIELD(ip);
  FIELD(name);
  FIELD(uid);
  FIELD(created);
  FIELD(duration);
  FIELD(invokername);
  FIELD(invokercldbid);
  FIELD(invokeruid);
  FIELD(reason);
  FIELD(enforcements);
}

template <class Visit>
void DescribeFields(TComplainListResponse& r, Visit&& field) {
  FIELD(tcldbid);
  FIELD(tname);
  FIELD(fcldbid);
  FIELD(fname);
  FIELD(message);
  FIELD(timestamp);
}

// "banclient" reports its two bans (address, then identity) on one data line
// each, or as entries of one line: the first two "banid" values in order.
inline TBanClientResponse ReadBanClientAnswer(const std::vector<std::string>& dataLines) {
  std::vector<int64_t> banids;
  for (const std::string& line : dataLines) {
    for (std::string_view entry : detail::SplitEntries(line)) {
      if (detail::FindValue("banid", entry)) banids.push_back(detail::ReadInt("banid", entry));
    }
  }
  TBanClientResponse result;
  if (banids.size() > 0) result.FirstBanID = banids[0];
  if (banids.size() > 1) result.SecondBanID = banids[1];
  return result;
}

}  // namespace korvane
