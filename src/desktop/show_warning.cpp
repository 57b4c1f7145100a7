/*
 * Shows modal warnings and Yes/No questions through two replaceable function pointers. A keyed
 * warning is looked up and its placeholder filled first, then it takes the same path as a plain
 * text, which adds the title from the language texts. The pointers have no lock, so replace them
 * on the thread that shows the boxes.
 */
#include "desktop/show_warning.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "resources/language.h"

namespace quarlin::desktop {

namespace {

void BoxWarning(const MessageBoxText& box) {
  QMessageBox::warning(QApplication::activeWindow(), QString::fromStdString(box.title),
                       QString::fromStdString(box.text), QMessageBox::Ok);
}

bool BoxQuestion(const MessageBoxText& box) {
  // No is the default button, so pressing Enter at once does not confirm.
  const auto answer = QMessageBox::warning(
      QApplication::activeWindow(), QString::fromStdString(box.title),
      QString::fromStdString(box.text), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  return answer == QMessageBox::Yes;
}

WarningPresenter g_warningPresenter = BoxWarning;
QuestionPresenter g_questionPresenter = BoxQuestion;

}  // namespace

void ShowWarning(const std::string& text) {
  g_warningPresenter({resources::LanguageText("Msg", "Warning"), text});
}

void ShowMessageWarning(std::string_view key, std::string_view s1) {
  ShowWarning(resources::ExpandPlaceholders(resources::LanguageText("Msg", key), s1));
}

bool AskWarningQuestion(const std::string& title, const std::string& text) {
  return g_questionPresenter({title, text});
}

WarningPresenter SetWarningPresenter(WarningPresenter presenter) {
  const WarningPresenter previous = g_warningPresenter;
  // Null is turned into the real box here, so the calls through the pointer need no check.
  g_warningPresenter = presenter != nullptr ? presenter : BoxWarning;
  return previous;
}

QuestionPresenter SetQuestionPresenter(QuestionPresenter presenter) {
  const QuestionPresenter previous = g_questionPresenter;
  g_questionPresenter = presenter != nullptr ? presenter : BoxQuestion;
  return previous;
}

}  // namespace quarlin::desktop
