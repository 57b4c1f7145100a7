#include "desktop/preferences/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace quarlin::desktop::preferences {

namespace {

class WheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (control == nullptr || control->hasFocus()) return false;
    // Ignored and filtered: Qt hands the wheel on to the parents, the scroll area among them.
    event->ignore();
    return true;
  }
};

bool InScrollArea(const QWidget* widget, const QWidget* root) {
  for (const QWidget* w = widget->parentWidget(); w != nullptr && w != root;
       w = w->parentWidget()) {
    if (qobject_cast<const QScrollArea*>(w) != nullptr) return true;
  }
  return false;
}

}  // namespace

void GuardWheelInScrollAreas(QWidget* root) {
  if (root == nullptr) return;
  auto* guard = new WheelGuard(root);
  QList<QWidget*> controls;
  for (QWidget* w : root->findChildren<QComboBox*>()) controls.append(w);
  for (QWidget* w : root->findChildren<QAbstractSpinBox*>()) controls.append(w);
  for (QWidget* w : root->findChildren<QAbstractSlider*>()) controls.append(w);
  for (QWidget* control : controls) {
    if (qobject_cast<QScrollBar*>(control) != nullptr || !InScrollArea(control, root)) continue;
    // The wheel alone must not give the focus either, or the next turn would change it.
    if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(guard);
  }
}

}  // namespace quarlin::desktop::preferences
