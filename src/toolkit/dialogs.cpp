/*
 * Dialogs join their parent window's list on Show and leave it on Close, with shown_ keeping each
 * step from repeating. StandingDialogs filters that list so that only the oldest open message
 * dialog stands. The Show helpers build message dialogs with make_shared, since Show needs
 * shared_from_this.
 */
#include "toolkit/dialogs.h"

#include "toolkit/text.h"

namespace tk {

Dialog::Dialog(std::string title, Window& parent) : title_(std::move(title)), parent_(parent) {}

Dialog::~Dialog() = default;

void Dialog::Show() {
  if (shown_) return;
  shown_ = true;
  parent_.AddDialog(shared_from_this());
}

void Dialog::Close() {
  if (!shown_) return;
  auto keep = shared_from_this();  // the window's list may hold the last reference
  // Cleared before removal and OnClosed, so a Close reached again from OnClosed returns at the
  // first check.
  shown_ = false;
  parent_.RemoveDialog(this);
  OnClosed();
}

MessageDialog::MessageDialog(std::string title, std::string message, std::string button, Window& parent)
    : Dialog(std::move(title), parent), message_(std::move(message)), button_(std::move(button)) {}

std::vector<std::shared_ptr<Dialog>> StandingDialogs(const Window& w) {
  std::vector<std::shared_ptr<Dialog>> standing;
  bool messageStands = false;
  for (const auto& d : w.Dialogs()) {
    const bool message = dynamic_cast<const MessageDialog*>(d.get()) != nullptr;
    // Example: open dialogs [message A, file, message B] give [A, file]; once A closes, B stands.
    if (message && messageStands) continue;
    messageStands = messageStands || message;
    standing.push_back(d);
  }
  return standing;
}

std::string capitalizeFirst(const std::string& message) {
  char32_t cp = 0;
  const size_t n = DecodeUtf8(message, cp);
  if (n == 0) return message;  // empty, or not valid UTF-8: left as it is
  return EncodeUtf8(UpperCase(cp)) + message.substr(n);
}

void ShowError(const std::string& message, Window& parent) {
  // Once this statement ends, the dialog lives only in whatever AddDialog kept.
  std::make_shared<MessageDialog>("Error", capitalizeFirst(message), "OK", parent)->Show();
}

void ShowInformation(const std::string& title, const std::string& message, Window& parent) {
  std::make_shared<MessageDialog>(title, message, "OK", parent)->Show();
}

}  // namespace tk
