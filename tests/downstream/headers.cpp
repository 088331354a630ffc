// Every public header, compiled with -fkeep-inline-functions: each inline
// function the headers define is emitted, and the templates are instantiated
// here, so linking fails when code of a public header calls something the
// shared library does not export.
#include "all_headers.h"

#include <cstdint>
#include <memory>

template class korvane::TAnswerFuture<int64_t>;
template class korvane::TAnswerFuture<korvane::TAnswer>;
template class korvane::THandlerSlot<korvane::TNotifyEvent>;
template class korvane::THandlerSlot<korvane::TConnectionEvent>;
template void korvane::Dispose(std::unique_ptr<korvane::TThreadedKorvaneTS3>&);
template void korvane::TKorvaneTS3::Use(int, bool);
