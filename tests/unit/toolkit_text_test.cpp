// Text for the screen: any bytes in, valid UTF-8 out, one line unless told.
#include <gtest/gtest.h>

#include "toolkit/text.h"

namespace tk {
namespace {

TEST(DisplayText, MakesValidUtf8AndEscapesControls) {
  struct Case {
    const char* in;
    Lines lines;
    const char* out;
  };
  const Case cases[] = {
      {"photo.png", Lines::One, "photo.png"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.png", Lines::One, "\xE6\x97\xA5\xE6\x9C\xAC.png"},  // 日本 kept
      {"a\xFF"
       "b",
       Lines::One,
       "a\xEF\xBF\xBD"
       "b"},                                                                 // one bad byte, one mark
      {"\xC3\x28", Lines::One, "\xEF\xBF\xBD("},                             // cut sequence: the lead byte only
      {"\xE6\x97", Lines::One, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // truncated at the end
      {"\xC0\xAF", Lines::One, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
      {"\xED\xA0\x80", Lines::One, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"two\nlines", Lines::One, "two\\nlines"},
      {"two\nlines", Lines::Many, "two\nlines"},
      {"tab\there\r", Lines::Many, "tab\\there\\r"},
      {"esc\x1B[31m", Lines::One, "esc\\x1B[31m"},
      {"del\x7F", Lines::One, "del\\x7F"},
      {"nel\xC2\x85", Lines::One, "nel\\u0085"},     // C1 control
      {"ls\xE2\x80\xA8", Lines::Many, "ls\\u2028"},  // line separator
      {"", Lines::One, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayText(c.in, c.lines), c.out) << c.in;
  EXPECT_EQ(DisplayText(std::string("nul\0byte", 8)), "nul\\x00byte");
}

}  // namespace
}  // namespace tk
