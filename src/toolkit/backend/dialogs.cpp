// Dialogs as ImGui modal windows, each opened inside the one below it so
// that several stand at once (message dialogs waiting their turn do not), the newest on top and the only one taking
// input. Each stays centred and inside the window whatever its size: the
// file dialog takes at least 60% of it, a long message scrolls above its
// button.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "toolkit/backend/backend.h"
#include "toolkit/text.h"

namespace tk {
namespace backend {
namespace {

std::string popupId(const Dialog& d) {
  char id[32];
  std::snprintf(id, sizeof id, "###dialog%p", static_cast<const void*>(&d));
  return DisplayText(d.Title()) + id;
}

void drawFrom(const std::vector<std::shared_ptr<Dialog>>& ds, size_t i) {
  if (i >= ds.size()) return;
  Dialog& d = *ds[i];
  const std::string id = popupId(d);
  if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({display.x / 2, display.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  auto* fileDialog = dynamic_cast<FileOpenDialog*>(&d);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings;
  if (fileDialog) {
    // Its keyboard is its own: ImGui's navigation stays out.
    const float em = ImGui::GetFontSize();
    ImGui::SetNextWindowSize({std::min(display.x, std::max(0.6f * display.x, 40 * em)),
                              std::min(display.y, std::max(0.6f * display.y, 24 * em))});
    flags |= ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoResize;
  } else {
    ImGui::SetNextWindowSizeConstraints({0, 0}, display);
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
  }
  if (!ImGui::BeginPopupModal(id.c_str(), nullptr, flags)) return;
  const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
  state().dialogRects.push_back({p.x, p.y, p.x + s.x, p.y + s.y});
  state().drawnDialogs.push_back(&d);
  if (i + 1 == ds.size() && state().pickFirstControl && !fileDialog) {
    // Ask ImGui to choose the first control that this frame submits.
    ImGuiContext& g = *GImGui;
    state().pickFirstControl = false;
    if (g.NavWindow != ImGui::GetCurrentWindow()) ImGui::FocusWindow(ImGui::GetCurrentWindow());
    g.NavInitRequest = g.NavAnyRequest = true;
    g.NavInitRequestFromMove = false;
    g.NavInitResultId = 0;
  }
  // Each kind of dialog has its own body.
  if (auto* m = dynamic_cast<MessageDialog*>(&d))
    drawMessage(*m);
  else if (fileDialog)
    drawFileDialog(*fileDialog);
  if (d.IsShown()) drawFrom(ds, i + 1);
  ImGui::EndPopup();
}

}  // namespace

void drawDialogs() {
  State& s = state();
  const auto ds = StandingDialogs(*s.window);  // a copy: drawing may close them
  // A closed dialog's popup is no longer submitted, and ImGui closes it with
  // those above; the others open again at their new level.
  // A dialog newly on top starts with its controls unfocused.
  const Dialog* top = ds.empty() ? nullptr : ds.back().get();
  const Dialog* lastTop = s.drawnDialogs.empty() ? nullptr : s.drawnDialogs.back();
  if (top != lastTop) GImGui->NavDisableHighlight = true;
  // The dimming behind a modal would fade in over frames that are not drawn
  // when nothing changes: show it at once.
  if (top) GImGui->DimBgRatio = 1.0f;
  s.dialogRects.clear();
  s.drawnDialogs.clear();
  drawFrom(ds, 0);
}

void drawMessage(MessageDialog& d) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float em = ImGui::GetFontSize();
  const std::string text = DisplayText(d.Message(), Lines::Many);
  // The message wraps within the window and scrolls when taller than the
  // room left above the button, which always stays in view.
  const float wrap = std::max(em * 4, std::min(em * 36, display.x - 2 * style.WindowPadding.x - 2 * em));
  const ImVec2 need = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap);
  const float chrome = ImGui::GetFrameHeight() * 2 + 2 * style.WindowPadding.y + 3 * style.ItemSpacing.y;
  const float room = std::max(ImGui::GetTextLineHeight(), display.y - chrome);
  const bool scrolls = need.y > room;
  const ImVec2 box{std::max(1.0f, need.x + (scrolls ? style.ScrollbarSize : 0)),
                   std::max(1.0f, std::min(need.y, room))};
  ImGui::BeginChild("##message", box, false);
  ImGui::PushTextWrapPos(wrap);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  ImGui::Spacing();
  const std::string button = DisplayText(d.ButtonText());
  const float bw = std::max(em * 5, ImGui::CalcTextSize(button.c_str()).x + 2 * style.FramePadding.x);
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - bw));
  if (ImGui::Button(button.c_str(), {bw, 0})) d.Press();
}

}  // namespace backend
}  // namespace tk
