/*
 * Draws a message dialog as its text above one button that calls Press.
 */
#include <imgui.h>

#include "toolkit/dialogs.h"

namespace tk {

void MessageDialog::Draw() {
  ImGui::TextUnformatted(Message().c_str());
  if (ImGui::Button(ButtonText().c_str())) Press();
}

}  // namespace tk
