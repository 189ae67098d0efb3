#pragma once
// What an open dialog says, for tests that look at a window's dialog list.
#include <memory>
#include <string>

#include "toolkit/dialogs.h"

namespace tk::test {

// A message dialog's text; empty for the other kinds (the file dialog).
inline std::string messageOf(const Dialog* d) {
  const auto* m = dynamic_cast<const MessageDialog*>(d);
  return m ? m->Message() : std::string();
}
inline std::string messageOf(const std::shared_ptr<Dialog>& d) { return messageOf(d.get()); }

}  // namespace tk::test
