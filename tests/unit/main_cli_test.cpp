#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "base/path.h"
#include "main/cli.h"
#include "main/version.h"

namespace glimm {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, SoleArgumentRequestsAndPathCollection) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {{}, Action::Run, {}},
      {{"-v"}, Action::Version, {}},
      {{"--version"}, Action::Version, {}},
      {{"-h"}, Action::Help, {}},
      {{"--help"}, Action::Help, {}},
      // Exact and case-sensitive: these are dropped options, not requests.
      {{"-V"}, Action::Run, {}},
      {{"-version"}, Action::Run, {}},
      {{"--help=1"}, Action::Run, {}},
      {{"--vers"}, Action::Run, {}},
      {{"-"}, Action::Run, {}},
      {{"--"}, Action::Run, {}},
      // Requests that are not the sole argument are dropped like any option.
      {{"-v", "a.png"}, Action::Run, {"a.png"}},
      {{"a.png", "--help"}, Action::Run, {"a.png"}},
      {{"-h", "-v"}, Action::Run, {}},
      // An empty argument is a path; nothing is checked or deduplicated.
      {{""}, Action::Run, {""}},
      {{"a.png", "", "-x", "missing/b.gif", "a.png", "./-dash.png"},
       Action::Run,
       {"a.png", "", "missing/b.gif", "a.png", "./-dash.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CommandLine cl = parseCommandLine(c.args);
    EXPECT_EQ(cl.action, c.action);
    EXPECT_EQ(cl.paths, c.paths);
  }
}

TEST(CommandLine, VersionLineIsNameSpaceVersion) {
  EXPECT_EQ(versionLine(), std::string("glimm ") + version + "\n");
  // The build's version: eight date digits, a hyphen, seven hex digits.
  std::string v = version;
  ASSERT_EQ(v.size(), 16u);
  EXPECT_EQ(v[8], '-');
  for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(v[i] >= '0' && v[i] <= '9') << v;
  for (size_t i = 9; i < 16; ++i) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(v[i]))) << v;
}

TEST(CommandLine, UsageTextByteForByte) {
  const std::vector<std::string> expected = {
      std::string("glimm ") + version,
      "",
      "Usage: glimm [options] [<image_file> ...]",
      "Supported formats: JPEG, PNG, BMP, GIF",
      "",
      "Keyboard shortcuts:",
      "  +/=   Zoom in",
      "  -     Zoom out (1/2x, 1/4x, 1x, 2x, 4x \xE2\x80\xA6)",
      "  0     Reset zoom (1x)",
      "  S     Toggle smooth / pixelated scaling",
      "  T     Toggle BT.601 / BT.709 color standard",
      "  Y     Toggle Y-axis direction (top=0 / bottom=0)",
      "  O     Open image file dialog",
      "  N     Next image",
      "  P     Previous image",
      "  Arrow keys: pan image",
      "  Mouse wheel: zoom in/out (centered on cursor)",
      "  Drag & drop: drop an image file (or several) onto the window to open it",
      "",
      "Optional arguments:",
      "  -h, --help      Show this help and exit",
      "  -v, --version   Show version and exit",
  };
  std::string text = usageText();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 22u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace glimm
