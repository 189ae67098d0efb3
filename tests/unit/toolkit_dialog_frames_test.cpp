// Stacked dialogs drawn by the backend with ImGui, without a display: popups
// follow the window's dialog list, and the keyboard focus given by Tab
// reaches the top dialog's button.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "dialog_support.h"
#include "toolkit/backend/backend.h"

namespace tk {
namespace {

class DialogFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    backend::state() = backend::State{};
    backend::state().window = &win_;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1080, 720};
    io.DeltaTime = 1.0f / 60;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    backend::state() = backend::State{};
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      backend::prepareInput();
      ImGui::NewFrame();
      backend::drawDialogs();
      ImGui::Render();
    }
  }

  Window win_{"t"};
};

TEST_F(DialogFrames, PopupsFollowTheDialogList) {
  ShowError("first", win_);
  ShowError("second", win_);
  ShowInformation("Third", "third", win_);
  frames(3);
  EXPECT_EQ(backend::state().dialogRects.size(), 3u);
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 3);

  // Closing one in the middle leaves the others standing, in order.
  win_.Dialogs()[1]->Close();
  frames(3);
  ASSERT_EQ(backend::state().drawnDialogs.size(), 2u);
  EXPECT_EQ(tk::test::messageOf(backend::state().drawnDialogs[0]), "First");
  EXPECT_EQ(tk::test::messageOf(backend::state().drawnDialogs[1]), "third");
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 2);

  win_.Dialogs()[1]->Close();
  win_.Dialogs()[0]->Close();
  frames(2);
  EXPECT_TRUE(backend::state().dialogRects.empty());
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
}

TEST_F(DialogFrames, ControlsStartUnfocusedAndEnterPressesTheFocusedButton) {
  ShowError("first", win_);
  ShowError("second", win_);
  frames(3);
  EXPECT_FALSE(backend::controlFocused());

  // Tab shows the keyboard focus on the top dialog's control.
  backend::focusTopDialog();
  EXPECT_TRUE(backend::controlFocused());
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = true;
  frames(1);
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = false;
  frames(2);
  ASSERT_EQ(win_.Dialogs().size(), 1u);
  EXPECT_EQ(tk::test::messageOf(win_.Dialogs()[0]), "First");
  // The dialog now on top starts unfocused again.
  EXPECT_FALSE(backend::controlFocused());

  // Tab focuses it, and a dialog opened over it (as a drop can do) starts
  // unfocused too.
  backend::focusTopDialog();
  frames(2);
  ASSERT_TRUE(backend::controlFocused());
  ShowInformation("Drop not opened", "report", win_);
  frames(3);
  EXPECT_FALSE(backend::controlFocused());

  // Space presses the focused button as Enter does.
  backend::focusTopDialog();
  frames(1);
  ImGui::GetIO().KeysDown[GLFW_KEY_SPACE] = true;
  frames(1);
  ImGui::GetIO().KeysDown[GLFW_KEY_SPACE] = false;
  frames(2);
  ASSERT_EQ(win_.Dialogs().size(), 1u);
  EXPECT_EQ(tk::test::messageOf(win_.Dialogs()[0]), "First");
}

}  // namespace
}  // namespace tk
