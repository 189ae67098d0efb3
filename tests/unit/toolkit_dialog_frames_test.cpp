// Stacked dialogs drawn by the backend with ImGui, without a display: popups
// follow the window's standing dialogs, the keyboard focus given by Tab
// reaches the top dialog's button, and keys close messages.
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

TEST_F(DialogFrames, PopupsFollowTheStandingDialogs) {
  // A message shown while another is open waits for its turn; a file dialog
  // stands over the message below it at once.
  ShowError("first", win_);
  auto open = std::make_shared<FileOpenDialog>([](auto, auto) {}, win_);
  open->Show();
  ShowInformation("Third", "third", win_);
  frames(3);
  ASSERT_EQ(backend::state().drawnDialogs.size(), 2u);
  EXPECT_EQ(tk::test::messageOf(backend::state().drawnDialogs[0]), "First");
  EXPECT_EQ(backend::state().drawnDialogs[1], open.get());
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 2);

  // The first closed, the waiting one stands, above the file dialog.
  win_.Dialogs()[0]->Close();
  frames(3);
  ASSERT_EQ(backend::state().drawnDialogs.size(), 2u);
  EXPECT_EQ(backend::state().drawnDialogs[0], open.get());
  EXPECT_EQ(tk::test::messageOf(backend::state().drawnDialogs[1]), "third");
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 2);

  win_.Dialogs()[1]->Close();
  win_.Dialogs()[0]->Close();
  frames(2);
  EXPECT_TRUE(backend::state().dialogRects.empty());
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
}

TEST_F(DialogFrames, ReturnEscapeAndSpaceCloseTheMessagesInTurnAndReachNothingElse) {
  std::vector<std::string> typed;
  win_.SetOnTypedKey([&](const KeyEvent& e) { typed.push_back(e.name); });
  ShowError("first", win_);
  ShowError("second", win_);
  ShowInformation("Drop not opened", "third", win_);
  frames(2);
  ASSERT_EQ(backend::state().drawnDialogs.size(), 1u);

  // Other keys still reach the view behind the dialog.
  backend::keyInput(GLFW_KEY_LEFT, 0, GLFW_PRESS, 0);
  EXPECT_EQ(win_.Dialogs().size(), 3u);

  // Return closes the first; held, its repeats neither close the next one
  // nor reach the handler.
  backend::keyInput(GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
  ASSERT_EQ(win_.Dialogs().size(), 2u);
  EXPECT_EQ(tk::test::messageOf(win_.Dialogs()[0]), "Second");
  frames(2);
  backend::keyInput(GLFW_KEY_ENTER, 0, GLFW_REPEAT, 0);
  EXPECT_EQ(win_.Dialogs().size(), 2u);
  backend::keyInput(GLFW_KEY_ENTER, 0, GLFW_RELEASE, 0);
  frames(2);

  // Escape closes the second, focused or not; Space the report.
  backend::keyInput(GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
  backend::keyInput(GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
  ASSERT_EQ(win_.Dialogs().size(), 1u);
  EXPECT_EQ(win_.Dialogs()[0]->Title(), "Drop not opened");
  frames(2);
  backend::keyInput(GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
  backend::keyInput(GLFW_KEY_SPACE, 0, GLFW_REPEAT, 0);
  EXPECT_TRUE(win_.Dialogs().empty());
  backend::keyInput(GLFW_KEY_SPACE, 0, GLFW_RELEASE, 0);

  // With no dialog, Space is the handler's again.
  backend::keyInput(GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
  EXPECT_EQ(typed, (std::vector<std::string>{"Left", "Space"}));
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
  EXPECT_EQ(tk::test::messageOf(win_.Dialogs()[0]), "Second");
  // The dialog now on top starts unfocused again.
  EXPECT_FALSE(backend::controlFocused());

  // Tab focuses it, and a message shown meanwhile (as a drop can do) waits
  // without taking that focus.
  backend::focusTopDialog();
  frames(2);
  ASSERT_TRUE(backend::controlFocused());
  ShowInformation("Drop not opened", "report", win_);
  frames(3);
  EXPECT_TRUE(backend::controlFocused());

  // Space presses the focused button as Enter does; the report then stands,
  // unfocused.
  ImGui::GetIO().KeysDown[GLFW_KEY_SPACE] = true;
  frames(1);
  ImGui::GetIO().KeysDown[GLFW_KEY_SPACE] = false;
  frames(2);
  ASSERT_EQ(win_.Dialogs().size(), 1u);
  EXPECT_EQ(win_.Dialogs()[0]->Title(), "Drop not opened");
  EXPECT_FALSE(backend::controlFocused());
}

}  // namespace
}  // namespace tk
