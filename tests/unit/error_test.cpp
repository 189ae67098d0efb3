#include "base/error.h"

#include <gtest/gtest.h>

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

}  // namespace glimm
