// Answer records: server groups and channel groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {


}  // namespace korvane
