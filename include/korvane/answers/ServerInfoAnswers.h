// Answer records: virtual server information, settings and logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {


}  // namespace korvane
