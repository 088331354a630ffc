// Answer records: file transfer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {


}  // namespace korvane
