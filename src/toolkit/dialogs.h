#pragma once
// Dialogs: modal over their window, shown without waiting, several at once.
// Message dialogs take turns: one shown while another is open waits until
// every earlier one has closed, so that errors raised one after another are
// read one after another. The backend draws the standing ones stacked, oldest
// at the bottom, each as a modal window titled Title() with a body for its
// kind, from the dialog's state. The file-open dialog is in file_dialog.h.
#include <memory>
#include <string>
#include <vector>

#include "toolkit/window.h"

namespace tk {

class Dialog : public std::enable_shared_from_this<Dialog> {
 public:
  Dialog(std::string title, Window& parent);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const std::string& Title() const { return title_; }
  Window& Parent() const { return parent_; }

  // Adds the dialog to its window's open dialogs; it must be owned by a
  // shared_ptr. Returns at once.
  void Show();
  // Removes it from its window's open dialogs; OnClosed runs once.
  void Close();
  bool IsShown() const { return shown_; }

 protected:
  // Called once when the dialog closes, whoever closed it.
  virtual void OnClosed() {}

 private:
  std::string title_;
  Window& parent_;
  bool shown_ = false;
};

// A message with one button that closes it; standing on top, Return, Escape
// and Space close it too (the backend's keyboard).
class MessageDialog : public Dialog {
 public:
  MessageDialog(std::string title, std::string message, std::string button, Window& parent);
  const std::string& Message() const { return message_; }
  const std::string& ButtonText() const { return button_; }
  void Press() { Close(); }  // what the button does

 private:
  std::string message_, button_;
};

// The open dialogs that stand over the window now, oldest first: all but the
// message dialogs waiting for an earlier message dialog to close.
std::vector<std::shared_ptr<Dialog>> StandingDialogs(const Window& w);

// Title "Error", one "OK" button; the message's first letter is upper-cased.
void ShowError(const std::string& message, Window& parent);
// The given title and message, one "OK" button.
void ShowInformation(const std::string& title, const std::string& message, Window& parent);

// The message as the error dialog shows it: the first character upper-cased
// (any script with case, not only ASCII).
std::string capitalizeFirst(const std::string& message);

}  // namespace tk
