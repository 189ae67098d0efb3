// Error and information dialogs, and the window's list of open dialogs.
#include <gtest/gtest.h>

#include "dialog_support.h"
#include "toolkit/dialogs.h"

namespace tk {
namespace {

// The cases show that only a lowercase first character with an uppercase form changes, including
// multi-byte UTF-8 ones, while caseless characters and input that is not well-formed UTF-8 (stray,
// truncated or overlong bytes) come back unchanged, as does the empty string.
TEST(CapitalizeFirst, UpperCasesTheFirstCharacterOnly) {
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {
      {"cannot load x: boom", "Cannot load x: boom"},
      {"Already", "Already"},
      {"", ""},
      {"1 of 2", "1 of 2"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},            // été -> Été
      {"\xCF\x89mega", "\xCE\xA9mega"},                      // omega
      {"\xD0\xB6\xD0\xB6", "\xD0\x96\xD0\xB6"},              // Cyrillic zhe
      {"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80 smile"},  // no case
      {"\xFF\xFE"
       "abc",
       "\xFF\xFE"
       "abc"},                     // not UTF-8: unchanged
      {"\xC3", "\xC3"},            // truncated sequence
      {"\xC0\xA1x", "\xC0\xA1x"},  // overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(capitalizeFirst(c.in), c.out) << c.in;
}

// Dialogs are listed in the order shown; ShowError titles its dialog "Error" and capitalises the
// message, while ShowInformation keeps both title and message as given.
TEST(Dialogs, ErrorAndInformationStackUpAndCloseOneByOne) {
  Window w("t");
  ShowError("cannot load a.png: no such file", w);
  ShowInformation("Drop not opened", "1 of 1 dropped item(s) cannot be opened:", w);
  ShowError("second", w);
  ASSERT_EQ(w.Dialogs().size(), 3u);

  // ASSERT_NE ends the test before a failed cast could be dereferenced.
  auto* err = dynamic_cast<MessageDialog*>(w.Dialogs()[0].get());
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Title(), "Error");
  EXPECT_EQ(err->Message(), "Cannot load a.png: no such file");
  EXPECT_EQ(err->ButtonText(), "OK");

  auto* info = dynamic_cast<MessageDialog*>(w.Dialogs()[1].get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Title(), "Drop not opened");
  EXPECT_EQ(info->Message(), "1 of 1 dropped item(s) cannot be opened:");  // not capitalised: as given
  EXPECT_EQ(info->ButtonText(), "OK");

  // The button closes its own dialog only, whichever it is.
  info->Press();
  // Pressing the middle dialog's button removes only that dialog; the other two keep their
  // relative order.
  ASSERT_EQ(w.Dialogs().size(), 2u);
  EXPECT_EQ(tk::test::messageOf(w.Dialogs()[0]), "Cannot load a.png: no such file");
  EXPECT_EQ(tk::test::messageOf(w.Dialogs()[1]), "Second");
  // Index 1 is closed before index 0, because closing index 0 first would shift the list and leave
  // index 1 out of range.
  w.Dialogs()[1]->Close();
  w.Dialogs()[0]->Close();
  EXPECT_TRUE(w.Dialogs().empty());
}

// Counts OnClosed calls into a counter held by reference, so the counter must outlive the dialog.
class CountingDialog : public Dialog {
 public:
  CountingDialog(Window& w, int& closed) : Dialog("c", w), closed_(closed) {}

 protected:
  void OnClosed() override { ++closed_; }

 private:
  int& closed_;
};

// With one, two, c and three shown, only the first message stands beside c: the other messages
// wait, then stand one at a time as earlier ones close.
TEST(Dialogs, MessagesWaitForEarlierOnesWhileOtherDialogsStandAtOnce) {
  Window w("t");
  int closed = 0;
  auto named = [&] {
    std::vector<std::string> names;
    for (const auto& d : StandingDialogs(w)) names.push_back(d->Title() + ":" + tk::test::messageOf(d));
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(named(), Names{});
  ShowError("one", w);
  ShowInformation("Drop not opened", "two", w);
  auto open = std::make_shared<CountingDialog>(w, closed);
  open->Show();
  ShowError("three", w);
  EXPECT_EQ(named(), (Names{"Error:One", "c:"}));
  w.Dialogs()[0]->Close();
  EXPECT_EQ(named(), (Names{"Drop not opened:two", "c:"}));
  open->Close();
  EXPECT_EQ(named(), (Names{"Drop not opened:two"}));
  // A waiting message closed before its turn never stands.
  w.Dialogs()[1]->Close();
  w.Dialogs()[0]->Close();
  EXPECT_EQ(named(), Names{});
}

// A second Show does not add a duplicate entry, and a second Close does not call OnClosed again.
TEST(Dialogs, ShowAndCloseAreIdempotentAndCloseNotifiesOnce) {
  Window w("t");
  int closed = 0;
  auto d = std::make_shared<CountingDialog>(w, closed);
  d->Show();
  d->Show();
  EXPECT_EQ(w.Dialogs().size(), 1u);
  EXPECT_TRUE(d->IsShown());
  d->Close();
  d->Close();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(d->IsShown());
  EXPECT_TRUE(w.Dialogs().empty());
}

// The window's list holds the only reference, so Close drops the last owner while it runs; the
// test expects one notification and an empty list.
TEST(Dialogs, ClosingTheLastReferenceFromTheWindowIsSafe) {
  Window w("t");
  int closed = 0;
  std::make_shared<CountingDialog>(w, closed)->Show();  // only the window holds it
  w.Dialogs()[0]->Close();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(w.Dialogs().empty());
}

// TypeKey with no handler set does nothing, and an open dialog does not stop keys reaching the
// handler at this level.
TEST(Window, TypedKeysReachTheHandlerWhileADialogIsOpen) {
  Window w("t");
  std::vector<std::string> keys;
  w.TypeKey({"N"});  // no handler yet: nothing happens
  w.SetOnTypedKey([&](const KeyEvent& e) { keys.push_back(e.name); });
  ShowError("x", w);
  w.TypeKey({"N"});
  w.TypeKey({"Left"});
  EXPECT_EQ(keys, (std::vector<std::string>{"N", "Left"}));
}

}  // namespace
}  // namespace tk
