#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "base/path.h"
#include "fixtures.h"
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

// The expected text after the version line is tests/fixtures/usage.txt, which
// the end-to-end test compares "glimm -h" with too.
TEST(CommandLine, UsageTextByteForByte) {
  const std::vector<uint8_t> body = test::readFile(test::fixture("usage.txt"));
  std::vector<std::string> expected = {std::string("glimm ") + version};
  std::istringstream fixture(std::string(body.begin(), body.end()));
  for (std::string line; std::getline(fixture, line);) expected.push_back(line);
  ASSERT_EQ(expected.size(), 22u);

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
