#pragma once
// The spin field of a slider and spin pair. It accepts any typed text and reads it by the
// window's own rules (leading blanks, an optional sign, digits; anything else reads as 0),
// so "150" in a 1 to 100 field becomes 100 instead of being refused key by key as QSpinBox
// would. The gamma field holds hundredths and shows them as a number with two decimals.

#include <QAbstractSpinBox>

#include <functional>

namespace quarlin::desktop::preferences {

class SpinField : public QAbstractSpinBox {
 public:
  // `hundredths`: the position is shown as position / 100 with two decimals (gamma).
  SpinField(QWidget* parent, int minimum, int maximum, bool hundredths);

  int Position() const { return position_; }
  // Sets the position (clamped) and rewrites the text; does not call the change callback.
  void SetPosition(int position);
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }

  // Called with the new position whenever typing or the arrows change it.
  std::function<void(int)> onChanged;

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  void TextEdited(const QString& text);
  void Finish();
  QString TextOf(int position) const;
  int Clamp(long long value) const;

  int minimum_;
  int maximum_;
  bool hundredths_;
  int position_;
};

}  // namespace quarlin::desktop::preferences
