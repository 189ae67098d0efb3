// Drawing of the file-open dialog with ImGui: a path row, a notice line, the
// listing and the Open and Cancel buttons.
#include <imgui.h>
#include <imgui_stdlib.h>

#include "toolkit/file_dialog.h"

namespace tk {

namespace {

bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

}  // namespace

void FileOpenDialog::Draw() {
  const float em = ImGui::GetFontSize();
  // Escape reaches ImGui only while a control has the keyboard focus; it is
  // checked here because ImGui's navigation already moves the focus from the
  // listing to the dialog on Escape.
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows | ImGuiFocusedFlags_NoPopupHierarchy) &&
      Pressed(ImGuiKey_Escape)) {
    Cancel();
    return;
  }

  if (ImGui::Button("Up")) Up();
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  // Clicking into the field selects its text, so a typed path replaces it.
  if (ImGui::InputText("##path", &pathText_, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll))
    SetPath(pathText_);
  if (done_) return;

  if (!notice_.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.5f, 0.45f, 1.0f));
    ImGui::TextWrapped("%s", notice_.c_str());
    ImGui::PopStyleColor();
  }

  // Rows: ".." (except at the root), then the entries. Actions wait until
  // the listing is drawn, since they replace it.
  const bool hasUp = folder_ != "/";
  const int rows = static_cast<int>(entries_.size()) + (hasUp ? 1 : 0);
  enum class Action { None, Up, Choose } action = Action::None;
  int chosen = -1;

  const float rowH = ImGui::GetTextLineHeightWithSpacing();
  // The listing moves its own selection, so ImGui's keyboard navigation is
  // kept out of it (it would move a second cursor and activate rows).
  if (ImGui::BeginChild("##list", ImVec2(em * 38, rowH * 16), true, ImGuiWindowFlags_NoNavInputs)) {
    // The listing takes keys only once it holds the focus (after a click into
    // it); until then keys belong to the window behind the dialog.
    if (ImGui::IsWindowFocused()) {
      const int page = 15;
      if (Pressed(ImGuiKey_DownArrow)) MoveSelection(1);
      if (Pressed(ImGuiKey_UpArrow)) MoveSelection(-1);
      if (Pressed(ImGuiKey_PageDown)) MoveSelection(page);
      if (Pressed(ImGuiKey_PageUp)) MoveSelection(-page);
      if (Pressed(ImGuiKey_Home)) Select(entries_.empty() ? -1 : 0);
      if (Pressed(ImGuiKey_End)) Select(static_cast<int>(entries_.size()) - 1);
      if (Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_KeyPadEnter)) {
        action = Action::Choose;
        chosen = selected_;
      }
      if (Pressed(ImGuiKey_Backspace)) action = Action::Up;
    }
    if (scrollToSelection_ && selected_ >= 0) {
      // The first entry brings the ".." row above it into view too.
      float y = selected_ == 0 ? 0 : (selected_ + (hasUp ? 1 : 0)) * rowH;
      float top = ImGui::GetScrollY(), h = ImGui::GetWindowHeight() - 2 * ImGui::GetStyle().WindowPadding.y;
      if (y < top) ImGui::SetScrollY(y);
      else if (y + rowH > top + h) ImGui::SetScrollY(y + rowH - h);
    }
    scrollToSelection_ = false;

    ImGuiListClipper clipper;
    clipper.Begin(rows, rowH);
    while (clipper.Step()) {
      for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
        const int i = row - (hasUp ? 1 : 0);  // -1: the ".." row
        ImGui::PushID(row);
        const float x = ImGui::GetCursorPosX();
        // The label is drawn separately: a name may contain "##", which a
        // widget label would treat specially.
        if (ImGui::Selectable("##row", i >= 0 && i == selected_, ImGuiSelectableFlags_AllowDoubleClick)) {
          if (i >= 0) Select(i);
          if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            action = i < 0 ? Action::Up : Action::Choose;
            chosen = i;
          }
        }
        ImGui::SameLine(x);
        if (i < 0) {
          ImGui::TextUnformatted("..");
        } else {
          const FileEntry& e = entries_[i];
          ImGui::TextUnformatted(e.folder ? (e.name + "/").c_str() : e.name.c_str());
        }
        ImGui::PopID();
      }
    }
  }
  ImGui::EndChild();

  if (ImGui::Button("Open")) {
    if (selected_ >= 0) {
      action = Action::Choose;
      chosen = selected_;
    } else if (pathText_ != folder_) {
      SetPath(pathText_);
      return;
    }
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel")) {
    Cancel();
    return;
  }

  if (action == Action::Up) Up();
  else if (action == Action::Choose && chosen >= 0) Choose(entries_[chosen].name);
}

}  // namespace tk
