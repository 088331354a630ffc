// Field listings of the traffic totals that several records share; a record
// that holds them lists them with DescribeFields(static_cast<Base&>(r), field).
#pragma once

#include "korvane/answers/ConnectionTotals.h"
#include "query/RecordReader.h"

namespace korvane {

template <class Visit>
void DescribeFields(TConnectionTotals& r, Visit&& field) {
  FIELD(connection_filetransfer_bandwidth_sent);
  FIELD(connection_filetransfer_bandwidth_received);
  FIELD(connection_packets_sent_total);
  FIELD(connection_bytes_sent_total);
  FIELD(connection_packets_received_total);
  FIELD(connection_bytes_received_total);
  FIELD(connection_bandwidth_sent_last_second_total);
  FIELD(connection_bandwidth_sent_last_minute_total);
  FIELD(connection_bandwidth_received_last_second_total);
  FIELD(connection_bandwidth_received_last_minute_total);
}

template <class Visit>
void DescribeFields(TServerConnectionTotals& r, Visit&& field) {
  DescribeFields(static_cast<TConnectionTotals&>(r), field);
  FIELD(connection_filetransfer_bytes_sent_total);
  FIELD(connection_filetransfer_bytes_received_total);
}

}  // namespace korvane
