// Answer records: clients and the client database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {


}  // namespace korvane
