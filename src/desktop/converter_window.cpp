// The find-a-converter window: two extensions typed by the user become a search on the
// maker's site.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "desktop/dialog_frame.h"
#include "desktop/dialogs.h"
#include "desktop/shell_open.h"
#include "desktop/show_warning.h"
#include "desktop/web_targets.h"
#include "resources/language.h"

namespace quarlin::desktop {

namespace {

constexpr qsizetype kExtensionLength = 12;

// Compares with the ASCII ranges instead of asking QChar for a letter or digit, which would also
// accept accented letters and other scripts. What passes here goes into the search address.
bool IsPlainAlnum(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

QLineEdit* NewField(QDialog* dialog, int x, const char* name) {
  auto* field = new QLineEdit(dialog);
  field->setObjectName(QString::fromLatin1(name));
  field->setGeometry(x, 20, 80, 20);
  return field;
}

// Both fields are judged after cleaning, so a field holding only "..." counts as empty. In that
// case the warning is shown and the dialog stays open with the typed text.
void Search(QDialog* dialog, const QLineEdit* fromField, const QLineEdit* toField) {
  const QString from = CleanExtensionText(fromField->text());
  const QString to = CleanExtensionText(toField->text());
  if (from.isEmpty() || to.isEmpty()) {
    ShowWarning(resources::LanguageText("Msg", "Empty extensions"));
    return;
  }
  // Hidden first, so the window is out of the way while the shell opens the page. The accept below
  // is still needed: hiding alone does not emit the finished signal on which ShowModalToParent
  // gives the parent its focus back.
  dialog->hide();
  ShellOpen(QString::fromStdString(ConverterSearchUrl(from.toStdString(), to.toStdString())));
  dialog->accept();
}

}  // namespace

QString CleanExtensionText(const QString& typed) {
  // The cut comes before the filter, so characters that are dropped later still use up the 12.
  // "my.file.name.tiff" is cut to "my.file.name" and ends as "myfilename".
  const QString lower = typed.toLower().left(kExtensionLength);
  QString kept;
  for (const QChar c : lower) {
    if (IsPlainAlnum(c)) kept += c;
  }
  return kept;
}

QDialog* CreateCustomConverterWindow(QWidget* parent) {
  QDialog* dialog = NewFixedDialog(parent, 370, 60, Text("Custom-Converter", "Title"));
  dialog->setObjectName(QStringLiteral("customConverterWindow"));

  (new QLabel(Text("Custom-Converter", "From"), dialog))->setGeometry(10, 23, 40, 20);
  QLineEdit* from = NewField(dialog, 50, "fromField");
  (new QLabel(Text("Custom-Converter", "To"), dialog))->setGeometry(150, 23, 30, 20);
  QLineEdit* to = NewField(dialog, 180, "toField");

  auto* search = new QPushButton(Text("Custom-Converter", "Search"), dialog);
  search->setObjectName(QStringLiteral("searchButton"));
  search->setGeometry(280, 18, 80, 25);
  search->setDefault(true);  // Return searches; Escape closes every QDialog
  // The captured fields are children of the dialog, which is also the context of the connection,
  // so the handler cannot run after they are gone.
  QObject::connect(search, &QPushButton::clicked, dialog,
                   [dialog, from, to] { Search(dialog, from, to); });

  from->setFocus(Qt::OtherFocusReason);
  CentreDialog(dialog, parent);
  return dialog;
}

void OpenCustomConverterWindow(QWidget* parent) {
  ShowModalToParent(CreateCustomConverterWindow(parent));
}

}  // namespace quarlin::desktop
