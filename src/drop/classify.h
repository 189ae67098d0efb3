#pragma once
// Sorting dropped items into image paths to open and one-line reasons for
// the rest.
#include <memory>
#include <string>
#include <vector>

#include "toolkit/window.h"

namespace glimm {

struct DropSort {
  std::vector<std::string> images;   // item paths, unchanged, in drop order
  std::vector<std::string> skipped;  // one message per rejected item, in drop order
};

// First rule that fits, per item: absent -> ignored; scheme not "file" ->
// "<name> (not a local file)"; status query (following links) fails ->
// "<name> (<error>)"; directory -> "<name> (directory, not an image file)";
// accepted extension -> images; otherwise "<name> (<ext>)" with the final
// extension as written, or "no extension". <name> is the item's name, or its
// text form when the name is empty. Only the extension decides acceptance.
DropSort classifyDrop(const std::vector<std::shared_ptr<const tk::URI>>& uris);

}  // namespace glimm
