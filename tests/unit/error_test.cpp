#include "base/error.h"

#include <gtest/gtest.h>

#include <string>

namespace glimm {

TEST(Error, WrapKeepsTheCauseReachable) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.text(), "");
  EXPECT_EQ(none.cause(), nullptr);

  Error inner("open missing.png: no such file or directory");
  Error outer = Error::wrap("cannot open file: ", inner);
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer.text(), "cannot open file: open missing.png: no such file or directory");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->text(), inner.text());
  EXPECT_EQ(outer.cause()->cause(), nullptr);
}

TEST(Error, WrapKeepsWhetherItIsAboutResources) {
  EXPECT_TRUE(Error::wrap("png: ", Error::resource("image too large")).isResource());
  EXPECT_FALSE(Error::wrap("png: ", Error("bad data")).isResource());
}

// Whatever bytes a file holds, what an error quotes of them is one line of
// valid UTF-8, no longer than asked.
TEST(FileText, KeepsPrintableUtf8AndEscapesTheRest) {
  const struct {
    std::string raw;
    size_t max;
    const char* want;
  } cases[] = {
      {"RGB_ALPHA", 40, "RGB_ALPHA"},
      {"gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x98\x80", 40, "gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a\x1b[31mred\x07", 40, "a\\x1b[31mred\\x07"},
      {"two\nlines\r", 40, "two\\x0alines\\x0d"},
      {"back\\slash", 40, "back\\x5cslash"},
      {std::string("nul\0in", 6), 40, "nul\\x00in"},
      {"\x7f\xc2\x85", 40, "\\x7f\\xc2\\x85"},           // DEL and NEL
      {"\xe2\x80\xa8", 40, "\\xe2\\x80\\xa8"},           // line separator
      {"\xff\xfe", 40, "\\xff\\xfe"},                    // never UTF-8
      {"\xc3", 40, "\\xc3"},                             // a sequence cut short
      {"\xc0\xaf", 40, "\\xc0\\xaf"},                    // overlong
      {"\xed\xa0\x80", 40, "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", 40, "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"abcdefgh", 5, "abcde..."},
      {"abcd\xe2\x82\xac", 5, "abcd..."},  // no character cut in two
      {"abcd\xe2\x82\xac", 7, "abcd\xe2\x82\xac"},
      {"", 40, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fileText(c.raw, c.max), c.want) << c.raw;
}

}  // namespace glimm
