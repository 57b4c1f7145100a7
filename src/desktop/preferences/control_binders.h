#pragma once
// How each kind of control of the preferences window is made, shows its setting, stores it
// back and is tied to the window: one binder a kind, in one table indexed by the kind. A new
// kind of control is added to the `Control` list of rows.h and given its binder here; the
// window itself handles every kind alike.

#include <array>
#include <string>
#include <string_view>

#include "desktop/preferences/rows.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

namespace quarlin::desktop::preferences {

class SpinField;

// The controls of one row; the members a row's control kind does not use are nullptr.
struct Row {
  const RowSpec* rowSpec = nullptr;
  settings::SettingId setting = kNoSetting;
  std::string format;  // the format of a bit-depth row
  QLabel* caption = nullptr;
  QWidget* field = nullptr;  // list, check box, text or numeric field, date-time field
  QSlider* slider = nullptr;
  SpinField* spin = nullptr;
  QComboBox* unit = nullptr;
  QAbstractButton* button = nullptr;  // colour button or "..."
  QLineEdit* hex = nullptr;

  // Every control of the row, the caption first; nullptr for those it lacks.
  std::array<QWidget*, 7> Widgets() const;
};

// What a row's controls need of the window they sit in.
class RowHost {
 public:
  // The context of the rows' connections and the parent of the choosers they open.
  virtual QWidget* HostWidget() = 0;
  // The row that shows `setting`, or nullptr (a chooser fills in neighbouring rows).
  virtual const Row* RowOf(settings::SettingId setting) const = 0;
  // The format list of `listSetting` chose another entry.
  virtual void FormatChosen(settings::SettingId listSetting) = 0;

 protected:
  ~RowHost() = default;
};

struct ControlBinder {
  Control kind;
  // Makes the row's controls at height `y` of `parent`; the caption is made already. A
  // bit-depth row learns its setting here, from its format.
  void (*build)(Row& row, QWidget* parent, int y);
  // Shows the setting in the controls; the main control's signals are blocked meanwhile.
  void (*fill)(Row& row);
  // Stores what the controls show; called only for a row that has a setting.
  void (*store)(const Row& row);
  // Ties the row's controls to each other and to the window.
  void (*connect)(Row& row, RowHost& host);
};

const ControlBinder& BinderOf(Control kind);

// The item data of the list's current entry, -1 when no entry is current.
int ComboData(const QComboBox* list);

// The prefix of the panels a format list chooses between ("input:" or "output:"), and the
// panel the list's current entry shows ("" when none is chosen).
std::string_view FormatPanelPrefix(Control kind);
std::string FormatPanelOf(const Row& row);

// The theme identifier the theme list shows; `shown` when the list shows none (a table whose
// themes all lack a display name lists nothing: the theme stays as it was).
std::string ThemeOfList(const QComboBox* list, const std::string& shown);

}  // namespace quarlin::desktop::preferences
