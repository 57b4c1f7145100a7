#include "desktop/preferences/spin_field.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <string>

#include "util/text_util.h"

namespace quarlin::desktop::preferences {

SpinField::SpinField(QWidget* parent, int minimum, int maximum, bool hundredths)
    : QAbstractSpinBox(parent),
      minimum_(minimum),
      maximum_(maximum),
      hundredths_(hundredths),
      position_(minimum) {
  setKeyboardTracking(true);
  lineEdit()->setText(TextOf(position_));
  connect(lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { TextEdited(text); });
  connect(this, &QAbstractSpinBox::editingFinished, this, [this] { Finish(); });
}

int SpinField::Clamp(long long value) const {
  return static_cast<int>(std::clamp<long long>(value, minimum_, maximum_));
}

QString SpinField::TextOf(int position) const {
  if (!hundredths_) return QString::number(position);
  return QString::fromStdString(util::FormatReal(static_cast<float>(position) / 100.0f, 2));
}

void SpinField::SetPosition(int position) {
  position_ = Clamp(position);
  lineEdit()->setText(TextOf(position_));
}

QValidator::State SpinField::validate(QString&, int&) const {
  // Every text is taken; TextEdited reads it and writes the clamped value back.
  return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled SpinField::stepEnabled() const {
  StepEnabled enabled = StepNone;
  if (position_ < maximum_) enabled |= StepUpEnabled;
  if (position_ > minimum_) enabled |= StepDownEnabled;
  return enabled;
}

void SpinField::stepBy(int steps) {
  SetPosition(position_ + steps);
  if (onChanged) onChanged(position_);
}

void SpinField::TextEdited(const QString& qtext) {
  const std::string text = qtext.toStdString();
  const std::string_view trimmed = util::Trim(text);
  if (!hundredths_) {
    position_ = Clamp(util::ParseLeadingInteger(text));
    // An empty field or a lone sign is the start of a number still being typed: the slider
    // follows, the text is left for the next key.
    const bool unfinished = trimmed.empty() || trimmed == "-" || trimmed == "+";
    if (!unfinished && TextOf(position_) != qtext) lineEdit()->setText(TextOf(position_));
  } else {
    const double value = static_cast<double>(util::ParseLeadingReal(text)) * 100.0;
    long long hundredths = 0;
    if (std::isnan(value)) {
      hundredths = minimum_;
    } else if (std::isinf(value)) {
      hundredths = value > 0 ? maximum_ : minimum_;
    } else {
      hundredths = std::llround(std::clamp(value, -1e12, 1e12));
    }
    position_ = Clamp(hundredths);
    // Below the minimum ("0", "0.") more digits may still follow, so the text is only
    // rewritten when editing ends; above the maximum no further digit can help.
    if (hundredths > maximum_) lineEdit()->setText(TextOf(position_));
  }
  if (onChanged) onChanged(position_);
}

void SpinField::Finish() {
  if (lineEdit()->text() != TextOf(position_)) lineEdit()->setText(TextOf(position_));
}

}  // namespace quarlin::desktop::preferences
