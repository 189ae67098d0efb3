// Drawing of the file-open dialog with ImGui: a row of places, the path
// field, a notice line, the listing with its details (a clipped table, so a
// folder of any size costs only the rows in view) and the Open and Cancel
// buttons. The dialog's keyboard is its own (FileOpenDialog::Key); here the
// mouse drives the same model, and the control holding the focus is marked.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <string>

#include "toolkit/file_dialog.h"
#include "toolkit/text.h"

namespace tk {

namespace {

void markFocus() {
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                      ImGui::GetColorU32(ImGuiCol_NavHighlight), 0, 0, 2);
}

}  // namespace

void FileOpenDialog::Draw() {
  const ImGuiStyle& style = ImGui::GetStyle();
  using F = DialogFocus;

  // Places: a click moves there and gives the list the focus.
  if (ImGui::Button("Up")) {
    SetFocus(F::List);
    Up();
  }
  for (size_t i = 0; i < places_.size(); ++i) {
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    const std::string label = DisplayText(places_[i].label);
    if (ImGui::Button(label.c_str())) {
      SetFocus(F::List);
      OpenFolder(places_[i].folder);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", DisplayText(places_[i].folder).c_str());
    ImGui::PopID();
  }

  // The path field shows the folder (as text for the screen) until edited.
  ImGui::SetNextItemWidth(-1);
  if (focusPath_) {
    ImGui::SetKeyboardFocusHere();
    focusPath_ = false;
  }
  std::string field = pathText_ == folder_ ? DisplayText(folder_) : pathText_;
  const std::string before = field;
  const bool entered =
      ImGui::InputText("##path", &field, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  if (field != before) pathText_ = field;
  if (ImGui::IsItemActivated()) SetFocus(F::Path);
  if (focus_ != F::Path && ImGui::IsItemActive()) ImGui::ClearActiveID();
  // Enter reaches the field itself, after the characters typed before it.
  if (entered) {
    focus_ = F::Path;
    Key(DialogKey::Enter);
    if (done_) return;
    focusPath_ = true;  // the field keeps the keyboard in the new folder
  }

  if (!notice_.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.5f, 0.45f, 1.0f));
    ImGui::TextWrapped("%s", DisplayText(notice_).c_str());
    ImGui::PopStyleColor();
  }

  // The listing fills what the footer (a count line beside the buttons) leaves.
  const float footer = ImGui::GetFrameHeight() + style.ItemSpacing.y;
  const float listH = std::max(ImGui::GetContentRegionAvail().y - footer, ImGui::GetFrameHeight() * 2);
  const float rowH = ImGui::GetTextLineHeight() + 2 * style.CellPadding.y;
  int chosen = -1;
  const ImGuiTableFlags tableFlags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter |
                                     ImGuiTableFlags_BordersV | ImGuiTableFlags_Resizable;
  if (ImGui::BeginTable("##list", 3, tableFlags, ImVec2(0, listH))) {
    const float em = ImGui::GetFontSize();
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed, em * 5.5f);
    ImGui::TableSetupColumn("Modified", ImGuiTableColumnFlags_WidthFixed, em * 8.5f);
    ImGui::TableHeadersRow();
    const float viewH = ImGui::GetWindowHeight() - rowH;  // below the header
    SetPageRows(static_cast<int>(viewH / rowH) - 1);

    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(entries_.size()), rowH);
    const bool scroll = scrollToSelection_ && selected_ >= 0;
    if (scroll) clipper.ForceDisplayRangeByIndices(selected_, selected_ + 1);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const FileEntry& e = entries_[i];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::PushID(i);
        if (scroll && i == selected_) {
          // Bring the row into view below the fixed header, moving as little as needed.
          const float y = ImGui::GetCursorPosY(), top = ImGui::GetScrollY();
          if (y - rowH < top)
            ImGui::SetScrollY(y - rowH);
          else if (y + rowH > top + ImGui::GetWindowHeight())
            ImGui::SetScrollY(y + rowH - ImGui::GetWindowHeight());
        }
        // The label is drawn separately: a name may contain "##", which a
        // widget label would treat specially.
        const ImGuiSelectableFlags sf = ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick;
        if (ImGui::Selectable("##row", i == selected_, sf)) {
          SetFocus(F::List);
          Select(i);
          if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) chosen = i;
        }
        ImGui::SameLine(0, 0);
        ImGui::TextUnformatted(e.folder ? (e.label + "/").c_str() : e.label.c_str());
        ImGui::TableNextColumn();
        if (!e.folder) ImGui::TextUnformatted(FormatSize(e.size).c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(FormatDate(e.modified).c_str());
        ImGui::PopID();
      }
    }
    scrollToSelection_ = false;
    ImGui::EndTable();
    if (focus_ == F::List) markFocus();
  }

  // Footer: how much the folder holds, then the buttons at the right.
  size_t folders = 0;
  for (const FileEntry& e : entries_) folders += e.folder;
  const size_t files = entries_.size() - folders;
  const std::string count = std::to_string(folders) + (folders == 1 ? " folder, " : " folders, ") +
                            std::to_string(files) + (files == 1 ? " file" : " files");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(count.c_str());
  const float bw = ImGui::CalcTextSize("Cancel").x + 2 * style.FramePadding.x;
  const float buttonsX = ImGui::GetWindowContentRegionMax().x - 2 * bw - style.ItemSpacing.x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), buttonsX));
  F pressed = F::None;
  if (ImGui::Button("Open", {bw, 0})) pressed = F::Open;
  if (focus_ == F::Open) markFocus();
  ImGui::SameLine();
  if (ImGui::Button("Cancel", {bw, 0})) pressed = F::Cancel;
  if (focus_ == F::Cancel) markFocus();

  // Actions wait until the listing is drawn, since they replace it.
  if (pressed != F::None)
    press(pressed);
  else if (chosen >= 0)
    Choose(entries_[chosen].name);
}

}  // namespace tk
