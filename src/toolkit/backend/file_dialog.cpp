// Drawing of the file-open dialog with ImGui: a row of places, the path
// field, a notice line, the listing with its details (a clipped table, so a
// folder of any size costs only the rows in view) and the Open and Cancel
// buttons. The dialog's keyboard is its own (FileOpenDialog::Key); here the
// mouse drives the same model, and the control holding the focus is marked.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <string>

#include "toolkit/backend/backend.h"
#include "toolkit/text.h"

namespace tk::backend {

namespace {

void markFocus() {
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                      ImGui::GetColorU32(ImGuiCol_NavHighlight), 0, 0, 2);
}

}  // namespace

void drawFileDialog(FileOpenDialog& d) {
  const ImGuiStyle& style = ImGui::GetStyle();
  using F = DialogFocus;

  // Places: a click moves there and gives the list the focus.
  if (ImGui::Button("Up")) {
    d.SetFocus(F::List);
    d.Up();
  }
  const std::vector<Place>& places = d.Places();
  for (size_t i = 0; i < places.size(); ++i) {
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    const std::string label = DisplayText(places[i].label);
    if (ImGui::Button(label.c_str())) {
      d.SetFocus(F::List);
      d.OpenFolder(places[i].folder);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", DisplayText(places[i].folder).c_str());
    ImGui::PopID();
  }

  // The path field shows the folder (as text for the screen) until edited.
  ImGui::SetNextItemWidth(-1);
  if (d.TakePathFocusRequest()) ImGui::SetKeyboardFocusHere();
  std::string field = d.PathText() == d.Folder() ? DisplayText(d.Folder()) : d.PathText();
  const std::string before = field;
  const bool entered =
      ImGui::InputText("##path", &field, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  if (field != before) d.SetPathText(field);
  if (ImGui::IsItemActivated()) d.SetFocus(F::Path);
  if (d.Focus() != F::Path && ImGui::IsItemActive()) ImGui::ClearActiveID();
  // Enter reaches the field itself, after the characters typed before it.
  if (entered) {
    d.SetFocus(F::Path);
    d.Key(DialogKey::Enter);
    if (!d.IsShown()) return;
    // The field takes the keyboard again, in the new folder.
    d.SetFocus(F::None);
    d.SetFocus(F::Path);
  }

  if (!d.Notice().empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.5f, 0.45f, 1.0f));
    ImGui::TextWrapped("%s", DisplayText(d.Notice()).c_str());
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
    d.SetPageRows(static_cast<int>(viewH / rowH) - 1);

    ImGuiListClipper clipper;
    const std::vector<FileEntry>& entries = d.Entries();
    const int selected = d.Selected();
    clipper.Begin(static_cast<int>(entries.size()), rowH);
    const bool scroll = d.TakeScrollRequest() && selected >= 0;
    if (scroll) clipper.ForceDisplayRangeByIndices(selected, selected + 1);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const FileEntry& e = entries[i];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::PushID(i);
        if (scroll && i == selected) {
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
        if (ImGui::Selectable("##row", i == selected, sf)) {
          d.SetFocus(F::List);
          d.Select(i);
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
    ImGui::EndTable();
    if (d.Focus() == F::List) markFocus();
  }

  // Footer: how much the folder holds, then the buttons at the right.
  size_t folders = 0;
  for (const FileEntry& e : d.Entries()) folders += e.folder;
  const size_t files = d.Entries().size() - folders;
  const std::string count = std::to_string(folders) + (folders == 1 ? " folder, " : " folders, ") +
                            std::to_string(files) + (files == 1 ? " file" : " files");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(count.c_str());
  const float bw = ImGui::CalcTextSize("Cancel").x + 2 * style.FramePadding.x;
  const float buttonsX = ImGui::GetWindowContentRegionMax().x - 2 * bw - style.ItemSpacing.x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), buttonsX));
  F pressed = F::None;
  if (ImGui::Button("Open", {bw, 0})) pressed = F::Open;
  if (d.Focus() == F::Open) markFocus();
  ImGui::SameLine();
  if (ImGui::Button("Cancel", {bw, 0})) pressed = F::Cancel;
  if (d.Focus() == F::Cancel) markFocus();

  // Actions wait until the listing is drawn, since they replace it.
  if (pressed != F::None)
    d.Press(pressed);
  else if (chosen >= 0)
    d.Choose(d.Entries()[chosen].name);
}

}  // namespace tk::backend
