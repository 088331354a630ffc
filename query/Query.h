// The query helpers of TKorvaneTS3: each command method is one call of
// these. A command source includes this header after the field listings of
// its records.
#pragma once

#include "korvane/KorvaneTS3.h"
#include "query/CommandLine.h"
#include "query/RecordReader.h"

namespace korvane {

template <class Read>
auto TKorvaneTS3::QueryWith(const detail::CommandLine& line, Read&& read) {
  AnswerLease held = SendAndHold(line);
  TError error;
  CheckError(error);
  return read();
}

template <class Read>
auto TKorvaneTS3::QueryWithCheckAfter(const detail::CommandLine& line, Read&& read) {
  AnswerLease held = SendAndHold(line);
  if constexpr (std::is_void_v<decltype(read())>) {
    read();
    TError error;
    CheckError(error);
  } else {
    auto result = read();
    TError error;
    CheckError(error);
    return result;
  }
}

template <class Record>
void TKorvaneTS3::Query(const detail::CommandLine& line, Record& record) {
  QueryWith(line, [&] { detail::ReadRecord(LastResponseLine(), record, line.Parts()); });
}

template <class Record>
void TKorvaneTS3::QueryList(const detail::CommandLine& line, Record& record) {
  QueryWith(line, [&] { detail::ReadList(LastResponseLine(), record, line.Parts()); });
}

}  // namespace korvane
