// Traffic totals that several answers share: those of the instance
// ("hostinfo"), of a virtual server ("serverinfo",
// "serverrequestconnectioninfo") and of one client ("clientinfo").
#pragma once

#include <cstdint>

namespace korvane {

// The totals every one of those answers carries.
struct TConnectionTotals {
  int64_t connection_filetransfer_bandwidth_sent = 0;
  int64_t connection_filetransfer_bandwidth_received = 0;
  int64_t connection_packets_sent_total = 0;
  int64_t connection_bytes_sent_total = 0;
  int64_t connection_packets_received_total = 0;
  int64_t connection_bytes_received_total = 0;
  int64_t connection_bandwidth_sent_last_second_total = 0;
  int64_t connection_bandwidth_sent_last_minute_total = 0;
  int64_t connection_bandwidth_received_last_second_total = 0;
  int64_t connection_bandwidth_received_last_minute_total = 0;
};

// Those of the instance and of a virtual server, which count the bytes of
// file transfers as well.
struct TServerConnectionTotals : TConnectionTotals {
  int64_t connection_filetransfer_bytes_sent_total = 0;
  int64_t connection_filetransfer_bytes_received_total = 0;
};

}  // namespace korvane
