// Dialogs as ImGui modal windows, each opened inside the one below it so
// that several stand at once, the newest on top and the only one taking
// input.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

#include "toolkit/backend/backend.h"

namespace tk {
namespace backend {
namespace {

std::string popupId(const Dialog& d) {
  char id[32];
  std::snprintf(id, sizeof id, "###dialog%p", static_cast<const void*>(&d));
  return d.Title() + id;
}

void drawFrom(const std::vector<std::shared_ptr<Dialog>>& ds, size_t i) {
  if (i >= ds.size()) return;
  Dialog& d = *ds[i];
  const std::string id = popupId(d);
  if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
  const ImVec2 centre{ImGui::GetIO().DisplaySize.x / 2, ImGui::GetIO().DisplaySize.y / 2};
  ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, {0.5f, 0.5f});
  if (!ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
  state().dialogRects.push_back({p.x, p.y, p.x + s.x, p.y + s.y});
  state().drawnDialogs.push_back(&d);
  if (i + 1 == ds.size() && state().pickFirstControl) {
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
    m->Draw();
  else if (auto* f = dynamic_cast<FileOpenDialog*>(&d))
    f->Draw();
  if (d.IsShown()) drawFrom(ds, i + 1);
  ImGui::EndPopup();
}

}  // namespace

void drawDialogs() {
  State& s = state();
  const auto ds = s.window->Dialogs();  // a copy: drawing may close them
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

}  // namespace backend

void MessageDialog::Draw() {
  const float em = ImGui::GetFontSize();
  ImGui::PushTextWrapPos(em * 36);
  ImGui::TextUnformatted(Message().c_str());
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  const float bw = std::max(em * 5, ImGui::CalcTextSize(ButtonText().c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - bw));
  if (ImGui::Button(ButtonText().c_str(), {bw, 0})) Press();
}

}  // namespace tk
