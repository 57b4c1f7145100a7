#pragma once
// What the small fixed-layout windows share: their frame and where they open.

#include <QString>

class QDialog;
class QWidget;

namespace quarlin::desktop {

// A fixed-size dialog with a title bar, system menu and close button, `width` x `height`
// client pixels, titled `title`. Owned by `parent` when one is given.
QDialog* NewFixedDialog(QWidget* parent, int width, int height, const QString& title);
// Centres `dialog` on `over`, or on its screen when `over` is nullptr.
void CentreDialog(QDialog* dialog, const QWidget* over);
// Shows `dialog` modal to its parent (which stays disabled until it closes), deleting it when
// closed and giving the parent the focus back.
void ShowModalToParent(QDialog* dialog);
// A label text from the language table.
QString Text(const char* group, const char* key);

}  // namespace quarlin::desktop
