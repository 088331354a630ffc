// Reading a notification's data into the records of every event: whatever
// the data, reading throws nothing (a handler is then called or not, the
// program goes on); a line it takes gives one record per entry, and a line
// that holds a line end or ends inside an escape gives none.
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "threaded/EventReading.h"

using namespace korvane;
using fuzz::Require;

namespace {

template <class Event>
void RequireReadSafely(std::string_view data, size_t entries, bool mayBeWhole) {
  std::optional<std::vector<Event>> events;
  try {
    events = detail::ReadEvents<Event>(data);
  } catch (...) {
    Require(false, "reading a notification throws nothing");
  }
  if (!events) return;
  Require(mayBeWhole, "a line with a line end or a cut escape gives no record");
  Require(events->size() == entries, "a whole line gives one record per entry");
}

template <class... Events>
void RequireEachReadSafely(std::string_view data) {
  const size_t entries = detail::SplitEntries(data).size();
  const bool lineEnd = data.find_first_of("\r\n") != std::string_view::npos;
  size_t trailingBackslashes = 0;
  while (trailingBackslashes < data.size() && data[data.size() - 1 - trailingBackslashes] == '\\') {
    ++trailingBackslashes;
  }
  const bool mayBeWhole = !lineEnd && trailingBackslashes % 2 == 0;
  (RequireReadSafely<Events>(data, entries, mayBeWhole), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RequireEachReadSafely<TClientEnterViewEvent, TClientLeftViewEvent, TClientMovedEvent, TTextMessageEvent,
                        TServerEditedEvent, TChannelEditedEvent, TChannelDescriptionChangedEvent,
                        TChannelCreatedEvent, TChannelDeletedEvent, TChannelMovedEvent,
                        TChannelPasswordChangedEvent, TTokenUsedEvent>(fuzz::AsText(data, size));
  return 0;
}
