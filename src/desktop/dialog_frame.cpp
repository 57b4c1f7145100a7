/*
 * Builds, places and shows the small fixed-size dialogs. A caller creates the frame with
 * NewFixedDialog, adds its controls at fixed positions, centres it with CentreDialog and passes it
 * to ShowModalToParent, which returns at once.
 */
#include "desktop/dialog_frame.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "resources/language.h"

namespace quarlin::desktop {

QDialog* NewFixedDialog(QWidget* parent, int width, int height, const QString& title) {
  auto* dialog = new QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint);
  dialog->setWindowTitle(title);
  dialog->setFixedSize(width, height);
  return dialog;
}

void CentreDialog(QDialog* dialog, const QWidget* over) {
  QRect area;
  if (over != nullptr) {
    // Takes the top-level window, so a dialog opened over a child widget is still centred on the
    // whole window.
    area = over->window()->frameGeometry();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    area = screen->availableGeometry();
  } else {
    return;
  }
  QRect placed(QPoint(0, 0), dialog->size());
  placed.moveCenter(area.center());
  dialog->move(placed.topLeft());
}

void ShowModalToParent(QDialog* dialog) {
  // The dialog must come from new, and the caller must not use it once it has closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  if (QWidget* parent = dialog->parentWidget(); parent != nullptr) {
    // With the parent as context, the handler is dropped if the parent is destroyed first.
    QObject::connect(dialog, &QDialog::finished, parent, [parent] {
      parent->activateWindow();
      parent->setFocus(Qt::OtherFocusReason);
    });
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

QString Text(const char* group, const char* key) {
  return QString::fromStdString(resources::LanguageText(group, key));
}

}  // namespace quarlin::desktop
