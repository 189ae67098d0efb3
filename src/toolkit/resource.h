#pragma once
// A named in-memory file, such as the application icon's PNG bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

struct Resource {
  std::string name;
  std::vector<uint8_t> content;
};

}  // namespace tk
