#pragma once
// The standard message boxes of the desktop: the warning box and the warning question.
// Both go through replaceable presenters so that window tests can read what would be shown
// without a person closing the box.

#include <string>
#include <string_view>

namespace quarlin::desktop {

// A modal box titled `Msg` / `Warning` with `text`, a warning icon and an OK button; returns
// when it is closed.
void ShowWarning(const std::string& text);
// ShowWarning of the `Msg` text under `key`, with "%s1%" filled by `s1`.
void ShowMessageWarning(std::string_view key, std::string_view s1 = {});
// A modal Yes/No question with a warning icon; true for Yes.
bool AskWarningQuestion(const std::string& title, const std::string& text);

// What a box would show; the presenters receive it.
struct MessageBoxText {
  std::string title;
  std::string text;
};
using WarningPresenter = void (*)(const MessageBoxText& box);
using QuestionPresenter = bool (*)(const MessageBoxText& box);
// Replace the presenters (nullptr restores the QMessageBox ones); each returns the previous.
WarningPresenter SetWarningPresenter(WarningPresenter presenter);
QuestionPresenter SetQuestionPresenter(QuestionPresenter presenter);

}  // namespace quarlin::desktop
