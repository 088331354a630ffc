/*
 * Looks up transfers by number and closes them, turning what an upload received into the stored
 * file. EndTransfer first takes the transfer off the list, then deletes the file or replaces its
 * bytes with the finished part of the flow. Downloads leave the store's files untouched.
 */
#include "simulated_server/commands/Files.h"

#include <algorithm>
#include <ctime>

namespace korvane::simulated {

Transfer* FindTransfer(FileStore& store, int64_t serverftfid) {
  for (Transfer& transfer : store.transfers) {
    if (transfer.serverftfid == serverftfid) return &transfer;
  }
  return nullptr;
}

void EndTransfer(FileStore& store, int64_t serverftfid, bool deleteFile, bool takeReceived) {
  const auto found = std::find_if(store.transfers.begin(), store.transfers.end(),
                                  [&](const Transfer& t) { return t.serverftfid == serverftfid; });
  if (found == store.transfers.end()) return;
  // Moved out first, because erase destroys the element; pointers from FindTransfer are invalid
  // afterwards.
  const Transfer transfer = std::move(*found);
  store.transfers.erase(found);
  if (!transfer.upload) return;

  auto& files = store.channels[{transfer.sid, transfer.cid}];
  if (deleteFile) {
    files.erase(transfer.name);
    return;
  }
  // Without a flow, no byte arrived: the file stays as the set-up left it.
  const auto file = files.find(transfer.name);
  if (!transfer.flow || file == files.end()) return;
  DataFlow& flow = *transfer.flow;
  const int64_t held = flow.done.load(std::memory_order_acquire);
  std::string bytes;
  if (takeReceived) {
    bytes = std::move(flow.received);
    bytes.resize(static_cast<size_t>(held));
  } else {
    bytes.assign(flow.received.data(), static_cast<size_t>(held));
  }
  file->second.size = held;
  // With 400 of 1000 bytes held, incompletesize stays 1000 and a resume is possible; with all 1000
  // it becomes 0.
  file->second.incompletesize = held == transfer.size ? 0 : transfer.size;
  file->second.datetime = static_cast<int64_t>(std::time(nullptr));
  file->second.bytes = std::make_shared<const std::string>(std::move(bytes));
}

}  // namespace korvane::simulated
