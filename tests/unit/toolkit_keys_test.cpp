// Key names and key delivery.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "toolkit/backend/keys.h"

namespace tk {
namespace {

struct NameCase {
  int key;
  const char* layoutChar;  // what glfwGetKeyName reports
  const char* name;
};

TEST(KeyName, FollowsTheNamingRules) {
  const NameCase cases[] = {
      // Digits by position, whatever the layout prints on the key.
      {GLFW_KEY_0, "0", "0"},
      {GLFW_KEY_1, "&", "1"},  // French layout
      {GLFW_KEY_9, "9", "9"},
      // Keypad digits (GLFW reports them the same whatever Num Lock), arrows included.
      {GLFW_KEY_KP_0, nullptr, "0"},
      {GLFW_KEY_KP_8, nullptr, "8"},
      {GLFW_KEY_KP_4, nullptr, "4"},
      // Cursor keys.
      {GLFW_KEY_UP, nullptr, "Up"},
      {GLFW_KEY_DOWN, nullptr, "Down"},
      {GLFW_KEY_LEFT, nullptr, "Left"},
      {GLFW_KEY_RIGHT, nullptr, "Right"},
      // Letters by the layout's unshifted character, upper-cased.
      {GLFW_KEY_N, "n", "N"},
      {GLFW_KEY_Q, "a", "A"},  // AZERTY: the key in Q's place types a
      {GLFW_KEY_Z, "y", "Y"},  // QWERTZ
      {GLFW_KEY_S, "S", "S"},
      // Listed punctuation gives itself.
      {GLFW_KEY_EQUAL, "=", "="},
      {GLFW_KEY_MINUS, "-", "-"},
      {GLFW_KEY_APOSTROPHE, "'", "'"},
      {GLFW_KEY_COMMA, ",", ","},
      {GLFW_KEY_PERIOD, ".", "."},
      {GLFW_KEY_SLASH, "/", "/"},
      {GLFW_KEY_SEMICOLON, ";", ";"},
      {GLFW_KEY_LEFT_BRACKET, "[", "["},
      {GLFW_KEY_RIGHT_BRACKET, "]", "]"},
      {GLFW_KEY_BACKSLASH, "\\", "\\"},
      {GLFW_KEY_GRAVE_ACCENT, "`", "`"},
      {GLFW_KEY_MINUS, "+", "+"},  // a layout whose key there types plus
      {GLFW_KEY_RIGHT_BRACKET, "*", "*"},
      // Other characters, non-ASCII ones and keys typing nothing are unnamed.
      {GLFW_KEY_SEMICOLON, "\xC3\xB6", ""},  // o with diaeresis
      {GLFW_KEY_MINUS, "\xC3\x9F", ""},      // sharp s
      {GLFW_KEY_WORLD_2, "<", ""},
      {GLFW_KEY_EQUAL, nullptr, ""},  // a dead key
      {GLFW_KEY_BACKSLASH, "#", ""},
      // Keypad operators give their character in every layout.
      {GLFW_KEY_KP_ADD, nullptr, "+"},
      {GLFW_KEY_KP_SUBTRACT, nullptr, "-"},
      {GLFW_KEY_KP_EQUAL, nullptr, "="},
      {GLFW_KEY_KP_MULTIPLY, nullptr, "*"},
      {GLFW_KEY_KP_DIVIDE, nullptr, "/"},
      {GLFW_KEY_KP_DECIMAL, nullptr, "."},
      // Named keys.
      {GLFW_KEY_SPACE, " ", "Space"},
      {GLFW_KEY_ENTER, nullptr, "Return"},
      {GLFW_KEY_ESCAPE, nullptr, "Escape"},
      {GLFW_KEY_TAB, nullptr, "Tab"},
      {GLFW_KEY_F1, nullptr, "F1"},
      {GLFW_KEY_F12, nullptr, "F12"},
      {GLFW_KEY_UNKNOWN, nullptr, ""},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(keyName(c.key, c.layoutChar), c.name)
        << "key " << c.key << " layout " << (c.layoutChar ? c.layoutChar : "(none)");
}

struct RouteCase {
  int key, action, mods;
  bool focused;
  KeyRoute route;
};

TEST(RouteKey, DeliversPressesAndRepeatsWithoutShortcutModifiers) {
  const RouteCase cases[] = {
      {GLFW_KEY_N, GLFW_PRESS, 0, false, KeyRoute::Handler},
      {GLFW_KEY_N, GLFW_REPEAT, 0, false, KeyRoute::Handler},
      {GLFW_KEY_N, GLFW_RELEASE, 0, false, KeyRoute::Drop},
      {GLFW_KEY_N, GLFW_PRESS, GLFW_MOD_CONTROL, false, KeyRoute::Drop},
      {GLFW_KEY_N, GLFW_PRESS, GLFW_MOD_ALT, false, KeyRoute::Drop},
      {GLFW_KEY_N, GLFW_PRESS, GLFW_MOD_SUPER, false, KeyRoute::Drop},
      {GLFW_KEY_N, GLFW_PRESS, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, false, KeyRoute::Drop},
      // Shift alone changes nothing, except with Insert and Delete.
      {GLFW_KEY_EQUAL, GLFW_PRESS, GLFW_MOD_SHIFT, false, KeyRoute::Handler},
      {GLFW_KEY_INSERT, GLFW_PRESS, GLFW_MOD_SHIFT, false, KeyRoute::Drop},
      {GLFW_KEY_DELETE, GLFW_PRESS, GLFW_MOD_SHIFT, false, KeyRoute::Drop},
      {GLFW_KEY_DELETE, GLFW_PRESS, 0, false, KeyRoute::Handler},
      // Lock keys do not count as modifiers.
      {GLFW_KEY_KP_8, GLFW_PRESS, GLFW_MOD_NUM_LOCK, false, KeyRoute::Handler},
      {GLFW_KEY_N, GLFW_PRESS, GLFW_MOD_CAPS_LOCK, false, KeyRoute::Handler},
      // Tab moves the focus; a focused control takes the keys.
      {GLFW_KEY_TAB, GLFW_PRESS, 0, false, KeyRoute::Focus},
      {GLFW_KEY_TAB, GLFW_PRESS, GLFW_MOD_SHIFT, false, KeyRoute::Focus},
      {GLFW_KEY_TAB, GLFW_PRESS, GLFW_MOD_CONTROL, false, KeyRoute::Drop},
      {GLFW_KEY_N, GLFW_PRESS, 0, true, KeyRoute::Focus},
      {GLFW_KEY_LEFT, GLFW_REPEAT, 0, true, KeyRoute::Focus},
      {GLFW_KEY_N, GLFW_RELEASE, 0, true, KeyRoute::Drop},
  };
  for (const RouteCase& c : cases)
    EXPECT_EQ(routeKey(c.key, c.action, c.mods, c.focused), c.route)
        << "key " << c.key << " action " << c.action << " mods " << c.mods << " focused " << c.focused;
}

}  // namespace
}  // namespace tk
