// The command table against what is written about it: its own shape, the
// help's key lines, the manual page's sections and the README's key list.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/cli.h"
#include "main/keys.h"

namespace glimm {
namespace {

// Reads a file relative to GLIMM_SOURCE_DIR in binary mode, so bytes are compared as stored. An
// unopenable file yields an empty string, which each caller checks with its own assertion.
std::string readSource(const std::string& rel) {
  std::ifstream in(std::string(GLIMM_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// getline splits on '\n', so a trailing newline adds no empty last line, while any '\r' stays
// inside its line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A description as compared: parenthesised asides left out, spaces folded,
// case ignored.
std::string essence(const std::string& text) {
  // For example, "Zoom in (keypad +)  now" becomes "zoom in now". The aside goes with its leading
  // spaces, whitespace runs fold to one space, and the text is lower-cased. A nested aside ends at
  // its first ')'.
  std::string s = std::regex_replace(text, std::regex(R"(\s*\([^)]*\))"), "");
  s = std::regex_replace(s, std::regex(R"(\s+)"), " ");
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Trims the single space folding can leave at either end. A string of only spaces gives "".
  const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// rfind from position 0 can match only at the start, so the rest of the text is never scanned.
bool beginsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST(KeyTable, RowsAreWellFormed) {
  std::set<std::string_view> keys, tagsSeen;
  std::string_view lastTag;
  Section lastSection = Section::Keys;
  for (const Command& c : commandTable()) {
    SCOPED_TRACE(std::string(c.tag) + " / key '" + std::string(c.key) + "'");
    // A key runs exactly one operation; an entry without a key runs none.
    EXPECT_EQ(!c.key.empty(), (c.onViewer != nullptr) + (c.onShell != nullptr) + (c.step != nullptr) == 1);
    // A row with only onShell, or with no handler at all, may not demand a viewer.
    if (c.onViewer == nullptr && c.step == nullptr) {
      EXPECT_NE(c.needs, Needs::Viewer);
    }
    // Sections in order, an entry's rows together, its text on the first only.
    EXPECT_GE(static_cast<int>(c.section), static_cast<int>(lastSection));
    // An entry's rows share a tag and sit together, so a change of tag marks the entry's first
    // row, and only that row carries text.
    const bool first = c.tag != lastTag;
    EXPECT_EQ(first, !c.text.empty());
    if (first) {
      // Meeting a tag's first row a second time means another entry split its rows.
      EXPECT_TRUE(tagsSeen.insert(c.tag).second) << "the entry's rows are apart";
    }
    EXPECT_FALSE(c.tag.empty());
    // Key-less rows are skipped, so any number of them may share the empty key.
    if (!c.key.empty()) {
      EXPECT_TRUE(keys.insert(c.key).second) << "a key in two rows";
    }
    lastTag = c.tag;
    lastSection = c.section;
  }
}

TEST(KeyTable, HoldsEveryKeyOfTheHelp) {
  // "  S     Toggle ...", or a name ended by a colon: "  Arrow keys: pan image".
  const std::vector<std::string> help = lines(usageText());
  auto it = std::find(help.begin(), help.end(), "Keyboard shortcuts:");
  ASSERT_NE(it, help.end());
  std::map<std::string, std::string> table;
  // Maps each tag to the text its help line is compared against.
  for (const KeyListEntry& e : keyListEntries()) table[std::string(e.tag)] = e.text;
  int n = 0;
  // Each line after "Keyboard shortcuts:" up to the first blank line must name a table tag.
  for (++it; it != help.end() && !it->empty(); ++it, ++n) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*it, m, std::regex(R"(  (\S+) {2,}(.+))")) ||
                std::regex_match(*it, m, std::regex(R"(  ([^:]+): (.+))")))
        << *it;
    SCOPED_TRACE(m[1].str());
    ASSERT_TRUE(table.count(m[1])) << "not in the command table";
    // The help may shorten the table's text. After essence, the help text only has to be a prefix
    // of the table's.
    EXPECT_TRUE(beginsWith(essence(table[m[1]]), essence(m[2]))) << table[m[1]] << " / " << m[2];
  }
  // Exactly twelve key lines are expected, so adding or removing a help line also changes this
  // count.
  EXPECT_EQ(n, 12);
}

// Turns roff's escaped hyphen \- into a plain hyphen, so tags read as they do in the table.
std::string roffText(const std::string& s) { return std::regex_replace(s, std::regex(R"(\\-)"), "-"); }

TEST(KeyTable, ManualPageListsEachEntryInItsSection) {
  // {section: [(tag, description)]} for the tagged paragraphs (.TP).
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
  std::string section;
  const std::vector<std::string> man = lines(readSource("docs/glimm.1"));
  ASSERT_FALSE(man.empty());
  // A single pass over the page. .SH sets the current section; each .TP takes the next line as its
  // tag, with any leading .B removed, and the lines that follow until the next macro as its text.
  for (size_t i = 0; i < man.size(); ++i) {
    if (beginsWith(man[i], ".SH ")) section = man[i].substr(4);
    // A .TP on the last line has no tag line, so it is skipped.
    if (man[i] != ".TP" || i + 1 >= man.size()) continue;
    std::string tag = roffText(std::regex_replace(man[++i], std::regex(R"(^\.B )"), ""));
    std::string text;
    while (i + 1 < man.size() && !beginsWith(man[i + 1], ".")) text += " " + roffText(man[++i]);
    sections[section].emplace_back(tag, text);
  }
  for (Section s : {Section::Keys, Section::Pointer, Section::Drops}) {
    std::string title(sectionTitle(s));
    // The table's titles are upper-cased to match the section names on the page's .SH lines.
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SCOPED_TRACE(title);
    std::vector<std::string> want, got;
    for (const KeyListEntry& e : keyListEntries())
      if (e.section == s) want.emplace_back(e.tag);
    for (const auto& [tag, text] : sections[title]) got.push_back(tag);
    // The tags must equal the table's in order and number, so a missing, extra or moved entry
    // fails here.
    EXPECT_EQ(got, want);
    for (const KeyListEntry& e : keyListEntries()) {
      for (const auto& [tag, text] : sections[title]) {
        if (tag == e.tag) {
          // The page may say more than the table: its text, after essence, only has to begin with
          // the table's.
          EXPECT_TRUE(beginsWith(essence(text), essence(std::string(e.text)))) << tag << ": " << text;
        }
      }
    }
  }
}

// The README's list, as the table makes it: a small table per section.
std::string readmeKeyList() {
  std::string out;
  Section section{};
  bool any = false;
  for (const KeyListEntry& e : keyListEntries()) {
    // The first entry, and each change of section, opens a two-column Markdown table headed by the
    // section title, with a blank line between tables.
    if (!any || e.section != section) {
      if (any) out += "\n";
      out += "| " + std::string(sectionTitle(e.section)) + " | |\n|---|---|\n";
      section = e.section;
      any = true;
    }
    // One row per entry, with the tag in backticks and the text as written in the table.
    out += "| `" + std::string(e.tag) + "` | " + std::string(e.text) + " |\n";
  }
  return out;
}

TEST(KeyTable, ReadmeListIsTheTable) {
  const std::string readme = readSource("README.md");
  const std::string begin = "<!-- key list: the command table in src/main/keys.cpp -->\n",
                    end = "<!-- end of key list -->";
  // Both markers must be present and in order before the text between them is compared.
  const size_t b = readme.find(begin), e = readme.find(end);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(e, std::string::npos);
  ASSERT_LT(b, e);
  // The slice starts after the begin marker and its newline. The README must hold exactly the
  // generated list with one newline before and one after it, and a failure prints the text it
  // should hold.
  EXPECT_EQ(readme.substr(b + begin.size(), e - b - begin.size()), "\n" + readmeKeyList() + "\n")
      << "The README's key list should read:\n\n"
      << readmeKeyList();
}

}  // namespace
}  // namespace glimm
