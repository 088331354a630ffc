// Answer records: privilege keys, offline messages, custom client data and miscellany.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {


}  // namespace korvane
