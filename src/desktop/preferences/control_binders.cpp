/*
 * Moves settings into the controls of a preferences row and back, through a table of function
 * pointers indexed by control kind. Building comes first, because filling, storing and connecting
 * cast and dereference the widgets that it puts into the Row. Filling then reads the settings into
 * those widgets, and storing reads the widgets back into the settings. Kinds that share a widget
 * layout share functions, so a change to one function can reach several rows of the table.
 */
#include "desktop/preferences/control_binders.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "desktop/preferences/colours.h"
#include "desktop/preferences/row_actions.h"
#include "desktop/preferences/setting_fields.h"
#include "desktop/preferences/spin_field.h"
#include "desktop/preferences/texts.h"
#include "resources/themes.h"
#include "settings/formats.h"
#include "util/text_util.h"

namespace quarlin::desktop::preferences {

namespace {

// clang-format off
constexpr int kControlHeight = 22;
constexpr int kControlX      = 170;
constexpr int kControlWidth  = 240;
// Ends at 170 + 214 = 384, five pixels before the button that AddDotsButton puts at 389.
constexpr int kBesideButton  = 214;  // a control with "..." after it
constexpr int kMaxThemes     = 128;
// clang-format on

QRect FullWidth(int y) { return {kControlX, y, kControlWidth, kControlHeight}; }
QRect BesideButton(int y) { return {kControlX, y, kBesideButton, kControlHeight}; }

// The cast is unchecked: use it only for kinds whose build function put a QComboBox into `field`.
// LineOf asks the same for a QLineEdit.
QComboBox* ListOf(const Row& row) { return static_cast<QComboBox*>(row.field); }
QLineEdit* LineOf(const Row& row) { return static_cast<QLineEdit*>(row.field); }

// Selects entry `index`, or the first one when there is no such entry.
void SelectIndex(QComboBox* list, std::int64_t index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? static_cast<int>(index) : 0);
}
// Selects the entry `found` (from a findData or findText), else the first one.
void SelectFound(QComboBox* list, int found) { list->setCurrentIndex(found >= 0 ? found : 0); }

// Gives kinds without connections a function to call, so the connect column holds no null pointer.
void ConnectNothing(Row& /*row*/, RowHost& /*host*/) {}

// The row's button (a colour button or "...") opens its chooser.
template <void (*kChoose)(RowHost&, Row&)>
void OnClick(Row& row, RowHost& host) {
  // The connection keeps this pointer and a reference to the host, so the Row must stay at its
  // address for as long as the button can be clicked. A container of rows that reallocates after
  // connecting would leave the pointer dangling.
  Row* r = &row;
  QObject::connect(row.button, &QAbstractButton::clicked, host.HostWidget(),
                   [&host, r] { kChoose(host, *r); });
}

// Plain drop-down lists: value lists, the language, the themes, the bit depths.
void BuildList(Row& row, QWidget* parent, int y) {
  row.field = new QComboBox(parent);
  row.field->setGeometry(FullWidth(y));
}

void FillList(Row& row) {
  const RowSpec& rowSpec = *row.rowSpec;
  QComboBox* list = ListOf(row);
  list->clear();
  for (std::size_t i = 0; i < rowSpec.values.size(); ++i) {
    // An entry beyond the end of itemData carries its own index as data, so itemData may be
    // shorter than values or empty.
    list->addItem(QText(Pref(rowSpec.values[i])),
                  i < rowSpec.itemData.size() ? rowSpec.itemData[i] : static_cast<int>(i));
  }
  SelectIndex(list, row.setting != kNoSetting ? ReadNumber(row.setting) : 0);
}

void StoreList(const Row& row) {
  const QComboBox* list = ListOf(row);
  // The index is stored, not the item data, which matches FillList selecting by index. A list with
  // no current entry leaves the setting as it was.
  if (list->currentIndex() >= 0) StoreNumber(row.setting, list->currentIndex());
}

void FillLanguage(Row& row) {
  QComboBox* list = ListOf(row);
  list->clear();
  list->addItem(QStringLiteral("English"));
  list->setCurrentIndex(0);
}

// FillLanguage offers a single entry, so nothing has to be read from the list.
void StoreLanguage(const Row& row) { TextSetting(row.setting) = "en"; }

void FillThemeList(Row& row) {
  QComboBox* list = ListOf(row);
  list->clear();
  const auto& names = resources::g_installedThemes.names;
  if (names.empty()) {
    // This entry carries an empty identifier, and StoreThemeList writes that to the setting.
    list->addItem(QText(Pref("None")), QString());
  } else {
    std::vector<std::pair<std::string, std::string>> themes(names.begin(), names.end());
    // The order follows the identifiers without regard to ASCII case, not the names shown.
    // Identifiers that differ only in case keep the order they had in the table.
    std::stable_sort(themes.begin(), themes.end(), [](const auto& a, const auto& b) {
      return util::ToLowerAscii(a.first) < util::ToLowerAscii(b.first);
    });
    // Cutting after the sort keeps the first 128 identifiers in sorted order. Themes without a
    // display name still count towards the 128, as they are skipped only below.
    if (themes.size() > kMaxThemes) themes.resize(kMaxThemes);
    for (const auto& [identifier, name] : themes) {
      if (!name.empty()) list->addItem(QText(name), QText(identifier));
    }
  }
  SelectFound(list, list->findData(QText(TextSetting(row.setting))));
}

void StoreThemeList(const Row& row) {
  std::string& theme = TextSetting(row.setting);
  // The current theme is passed as the fallback, so a list without a current entry writes back the
  // value already there.
  theme = ThemeOfList(ListOf(row), theme);
}

std::span<const std::string_view> FormatListOf(Control kind) {
  // Every kind but InputFormat gets the output formats, so pass only one of the two format kinds.
  return kind == Control::InputFormat ? settings::formats::InputFormatList()
                                      : settings::formats::OutputFormatList();
}

void BuildFormatList(Row& row, QWidget* parent, int y) {
  auto* list = new QComboBox(parent);
  list->setGeometry(FullWidth(y));
  list->setIconSize(QSize(16, 16));
  row.field = list;
}

void FillFormatList(Row& row) {
  QComboBox* list = ListOf(row);
  list->clear();
  const QIcon icon(QPixmap::fromImage(resources::MenuIcon(resources::IconSlot::New)));
  const auto formats = FormatListOf(row.rowSpec->control);
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // The capitals are for display only. The item data is the position in the format list, from
    // which ChosenFormat finds the original spelling.
    list->addItem(icon, QText(util::ToUpperAscii(formats[i])), static_cast<int>(i));
  }
  // Compares with the original spelling, not the capitals shown. A setting that is not in the list
  // selects the first format.
  const auto found = std::find(formats.begin(), formats.end(), TextSetting(row.setting));
  list->setCurrentIndex(found != formats.end() ? static_cast<int>(found - formats.begin()) : 0);
}

// The format the list's current entry stands for, or "" when none is current.
std::string_view ChosenFormat(const Row& row) {
  const auto formats = FormatListOf(row.rowSpec->control);
  // ComboData gives -1 when no entry is current, which the range check below turns into an empty
  // text.
  const int index = ComboData(ListOf(row));
  return index >= 0 && index < static_cast<int>(formats.size()) ? formats[index]
                                                                : std::string_view();
}

void StoreFormatList(const Row& row) {
  const std::string_view format = ChosenFormat(row);
  // With no format chosen the setting keeps its value instead of becoming empty.
  if (!format.empty()) TextSetting(row.setting) = std::string(format);
}

void ConnectFormatList(Row& row, RowHost& host) {
  // The id is copied, so this connection, unlike the one in OnClick, does not depend on the Row
  // staying in place. The signal also fires when code changes the entry, so FillFormatList would
  // report a choice if signals were not blocked while it runs.
  const settings::SettingId setting = row.setting;
  QObject::connect(ListOf(row), &QComboBox::currentIndexChanged, host.HostWidget(),
                   [&host, setting] { host.FormatChosen(setting); });
}

void BuildBitDepth(Row& row, QWidget* parent, int y) {
  const settings::SettingDescriptor* d = settings::BitDepthSetting(row.format);
  // A format without a bit-depth setting gets kNoSetting, which FillBitDepth shows as "Auto".
  row.setting = d != nullptr ? d->id : kNoSetting;
  BuildList(row, parent, y);
}

void FillBitDepth(Row& row) {
  QComboBox* list = ListOf(row);
  list->clear();
  // "Auto" has to stay the first entry: index 0 stands for the stored value 0 both here and in
  // StoreBitDepth.
  list->addItem(QText(Pref("Auto")));
  const std::string depths(settings::formats::LookupOutputFormat(row.format).bitDepths);
  for (const std::string& depth : NameListElements(depths)) {
    if (!depth.empty()) list->addItem(QText(depth));
  }
  const std::int64_t value = row.setting != kNoSetting ? ReadNumber(row.setting) : 0;
  // The setting holds the depth itself, not an index, so it is looked up by its text. With depths
  // "8,24" the value 24 selects index 2, while 16 is not found, gives -1 and falls back to "Auto".
  const int current = value != 0 ? list->findText(QString::number(value)) : 0;
  list->setCurrentIndex(current > 0 ? current : 0);
}

void StoreBitDepth(const Row& row) {
  const QComboBox* list = ListOf(row);
  // Index 0 is "Auto" and -1 is no entry, and both store 0. Any other entry stores the number in
  // its text, so "24" is stored as 24 whatever its place in the list.
  StoreNumber(row.setting, list->currentIndex() <= 0
                               ? 0
                               : util::ParseLeadingInteger(list->currentText().toStdString()));
}

// Check box: checked is 1.
void BuildCheck(Row& row, QWidget* parent, int y) {
  row.field = new QCheckBox(parent);
  row.field->setGeometry(FullWidth(y));
}

void FillCheck(Row& row) {
  // Only the value 1 shows as checked. Any other value shows as unchecked and becomes 0 when the
  // row is stored.
  static_cast<QCheckBox*>(row.field)->setChecked(ReadNumber(row.setting) == 1);
}

void StoreCheck(const Row& row) {
  StoreNumber(row.setting, static_cast<QCheckBox*>(row.field)->isChecked() ? 1 : 0);
}

// Text fields, with "..." for a picture.
void BuildText(Row& row, QWidget* parent, int y) {
  row.field = new QLineEdit(parent);
  row.field->setGeometry(FullWidth(y));
}

// Serves ImageFile rows as well as Text rows, since both keep a QLineEdit in `field`.
void FillText(Row& row) {
  QLineEdit* field = LineOf(row);
  field->setText(QText(TextSetting(row.setting)));
  // A text longer than the field reads from its start, not cut off at the front.
  field->setCursorPosition(0);
}

void StoreText(const Row& row) {
  TextSetting(row.setting) = CleanText(LineOf(row)->text().toStdString());
}

void AddDotsButton(Row& row, QWidget* parent, int y) {
  auto* button = new QToolButton(parent);
  button->setText(QStringLiteral("..."));
  button->setGeometry(389, y, 22, 22);
  row.button = button;
}

void BuildImageFile(Row& row, QWidget* parent, int y) {
  row.field = new QLineEdit(parent);
  row.field->setGeometry(BesideButton(y));
  AddDotsButton(row, parent, y);
}

// Digits-only field and its unit list.
void BuildNumber(Row& row, QWidget* parent, int y) {
  auto* field = new QLineEdit(parent);
  // The validator limits what can be typed, not what setText puts in. It also accepts an empty
  // text, so StoreNumberField can be handed one.
  field->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
  row.field = field;
  row.unit = new QComboBox(parent);
  for (const std::string_view unit : row.rowSpec->values) row.unit->addItem(QText(Pref(unit)));
  // A unit name too long for the 70-pixel list takes room from the numeric field.
  const int extra = std::clamp(row.unit->sizeHint().width() - 70, 0, 40);
  // The right edge stays at 410 and the gap at 10 pixels. A unit list that wants 95 pixels gives
  // extra = 25: the field runs from 170 to 305 and the list from 315 to 410. The limit of 40
  // leaves the field at least 120 pixels.
  field->setGeometry(kControlX, y, 160 - extra, kControlHeight);
  row.unit->setGeometry(340 - extra, y, 70 + extra, kControlHeight);
}

void FillNumber(Row& row) {
  LineOf(row)->setText(QString::number(ReadNumber(row.setting)));
  const settings::SettingId unitSetting = row.rowSpec->unitSetting;
  // Without a unit setting the list just shows its first unit, and StoreNumberField does not store
  // the choice.
  SelectIndex(row.unit, unitSetting != kNoSetting ? ReadNumber(unitSetting) : 0);
}

void StoreNumberField(const Row& row) {
  StoreNumber(row.setting, util::ParseLeadingInteger(LineOf(row)->text().toStdString()));
  const settings::SettingId unitSetting = row.rowSpec->unitSetting;
  if (unitSetting != kNoSetting) StoreNumber(unitSetting, row.unit->currentIndex());
}

// Slider and spin field pairs. The slider at position p shows the value p + offset; only the
// offset pair has one (its slider starts at 0, its values at the minimum).
int SliderOffset(const Row& row) {
  return row.rowSpec->control == Control::OffsetPair ? row.rowSpec->minimum : 0;
}

void AddSliderAndSpin(Row& row, QWidget* parent, int y, bool hundredths) {
  const RowSpec& rowSpec = *row.rowSpec;
  const int offset = SliderOffset(row);
  row.slider = new QSlider(Qt::Horizontal, parent);
  row.slider->setGeometry(kControlX, y, 170, kControlHeight);
  // An offset pair from 10 to 50 gets a slider from 0 to 40, while other pairs use their minimum
  // and maximum unchanged. The spin field below takes the real range in either case.
  row.slider->setRange(rowSpec.minimum - offset, rowSpec.maximum - offset);
  row.spin = new SpinField(parent, rowSpec.minimum, rowSpec.maximum, hundredths);
  row.spin->setGeometry(340, y, 70, kControlHeight);
}

void BuildPair(Row& row, QWidget* parent, int y) { AddSliderAndSpin(row, parent, y, false); }
void BuildGammaPair(Row& row, QWidget* parent, int y) { AddSliderAndSpin(row, parent, y, true); }

void ShowPosition(Row& row, std::int64_t value) {
  // Clamped while still 64 bits wide, so that a huge stored number cannot wrap to an unrelated one
  // in the cast to int.
  row.spin->SetPosition(static_cast<int>(std::clamp<std::int64_t>(value, -1000000, 1000000)));
  const QSignalBlocker sliderBlocker(row.slider);
  // Reads the position back from the spin field instead of using `value`, so both controls agree
  // on whatever SetPosition kept. With the slider's signals blocked, this does not set the spin
  // field a second time through ConnectPair.
  row.slider->setValue(row.spin->Position() - SliderOffset(row));
}

void FillPair(Row& row) { ShowPosition(row, ReadNumber(row.setting)); }
void StorePair(const Row& row) { StoreNumber(row.setting, row.spin->Position()); }

// The gamma pair holds hundredths of the real setting.
void FillGammaPair(Row& row) {
  const float gamma = settings::FloatField(settings::g_settings, settings::Descriptor(row.setting));
  // A gamma of 2.2 becomes position 220, and StoreGammaPair turns that back into 2.2. Rounding
  // absorbs the small error of the float product, and clamping first keeps the value in a range
  // llround can return. NaN and infinity show as 100, a gamma of 1.
  ShowPosition(
      row, std::isfinite(gamma) ? std::llround(std::clamp(gamma * 100.0f, -1.0e6f, 1.0e6f)) : 100);
}

void StoreGammaPair(const Row& row) {
  settings::FloatField(settings::g_settings, settings::Descriptor(row.setting)) =
      static_cast<float>(row.spin->Position()) / 100.0f;
}

void ConnectPair(Row& row, RowHost& host) {
  const int offset = SliderOffset(row);
  QSlider* slider = row.slider;
  SpinField* spin = row.spin;
  // Slider to spin field: with an offset of 10, slider position 5 sets the spin field to 15. The
  // lambdas hold the two widgets and not the Row, so both widgets must live equally long.
  QObject::connect(slider, &QSlider::valueChanged, host.HostWidget(),
                   [spin, offset](int position) { spin->SetPosition(position + offset); });
  // Spin field to slider, the same sum reversed: 15 moves the slider to 5. The blocker ends the
  // round trip here, as the slider would otherwise set the spin field again while it is still
  // reporting its change.
  spin->onChanged = [slider, offset](int value) {
    const QSignalBlocker blocker(slider);
    slider->setValue(value - offset);
  };
}

// Colour button: a swatch and its read-only RRGGBB field.
void BuildColourButton(Row& row, QWidget* parent, int y) {
  auto* button = new QToolButton(parent);
  button->setGeometry(kControlX, y, 44, 22);
  button->setIconSize(QSize(34, 12));
  row.button = button;
  row.hex = new QLineEdit(parent);
  row.hex->setReadOnly(true);
  row.hex->setGeometry(220, y, 190, kControlHeight);
}

void FillColourButton(Row& row) {
  const settings::Rgb colour = settings::ParseColor(TextSetting(row.setting));
  // Drawn at the icon size that BuildColourButton sets, so the thin border is not scaled.
  static_cast<QToolButton*>(row.button)->setIcon(QIcon(Swatch(colour, 34, 12)));
  // The text is rebuilt from the parsed colour, so the field shows six capital digits however the
  // setting was written.
  row.hex->setText(QText(ColourText(colour)));
}

void StoreColourButton(const Row& row) {
  // The hex field holds the row's value and the button only its picture. A new colour therefore
  // has to reach the field's text to be stored; changing the swatch alone has no effect.
  TextSetting(row.setting) = ColourText(settings::ParseColor(row.hex->text().toStdString()));
}

// Lists of the colours or fonts of another setting, with "..." to add one.
void BuildListWithDots(Row& row, QWidget* parent, int y) {
  // Used for both colour and font lists; their fill functions decide what the entries hold.
  auto* list = new QComboBox(parent);
  list->setGeometry(BesideButton(y));
  list->setIconSize(QSize(16, 16));
  row.field = list;
  AddDotsButton(row, parent, y);
}

void FillColourList(Row& row) {
  QComboBox* list = ListOf(row);
  list->clear();
  // The entries come from listSetting, while the row's own setting only decides which of them is
  // selected.
  for (const settings::Rgb colour : ColourListElements(TextSetting(row.rowSpec->listSetting))) {
    list->addItem(QIcon(Swatch(colour, 16, 16)), QText(ColourName(colour)), ColourValue(colour));
  }
  // Compared as ColourValue integers, the same form as the item data, so the spelling of the hex
  // text does not matter. A colour missing from the list selects the first entry.
  SelectFound(list, list->findData(ColourValue(settings::ParseColor(TextSetting(row.setting)))));
}

void StoreColourList(const Row& row) {
  const QComboBox* list = ListOf(row);
  // An empty list has no current entry, and the stored colour is then kept.
  if (list->currentIndex() >= 0) {
    TextSetting(row.setting) = ColourText(ColourFromValue(ComboData(list)));
  }
}

void FillFontList(Row& row) {
  QComboBox* list = ListOf(row);
  // An empty font list offers the font in use.
  std::string& fonts = TextSetting(row.rowSpec->listSetting);
  // `fonts` is a reference, so this writes to the list setting itself: filling the row can change
  // a setting before anything is stored.
  if (fonts.empty()) fonts = TextSetting(row.setting);
  list->clear();
  for (const std::string& name : NameListElements(fonts)) {
    if (!name.empty()) list->addItem(QText(name));
  }
  // Case counts, so "arial" does not select "Arial"; a name that is not found selects the first
  // entry.
  SelectFound(list, list->findText(QText(TextSetting(row.setting)),
                                   Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void StoreFontList(const Row& row) {
  TextSetting(row.setting) = ListOf(row)->currentText().toStdString();
}

// Date and time to the minute.
void BuildDateTime(Row& row, QWidget* parent, int y) {
  auto* field = new QDateTimeEdit(parent);
  // Has to match the UTC used in FillDateTime. With both in UTC the seconds pass through without a
  // time zone shift: 3600 shows as 1970/01/01 01:00 on every computer.
  field->setTimeSpec(Qt::UTC);
  // The stored value counts seconds on the local clock, so it is shown as it is.
  field->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
  field->setGeometry(FullWidth(y));
  row.field = field;
}

void FillDateTime(Row& row) {
  static_cast<QDateTimeEdit*>(row.field)->setDateTime(
      QDateTime::fromSecsSinceEpoch(ReadNumber(row.setting), Qt::UTC));
}

void StoreDateTime(const Row& row) {
  // The field works in UTC, so this gives seconds on the same scale that FillDateTime reads.
  StoreNumber(row.setting, static_cast<QDateTimeEdit*>(row.field)->dateTime().toSecsSinceEpoch());
}

using enum Control;
// clang-format off
constexpr std::array<ControlBinder, static_cast<std::size_t>(Count)> kBinders{{
  // kind          build              fill              store              connect
  {List,         BuildList,         FillList,         StoreList,         ConnectNothing},
  {Language,     BuildList,         FillLanguage,     StoreLanguage,     ConnectNothing},
  {Check,        BuildCheck,        FillCheck,        StoreCheck,        ConnectNothing},
  {Text,         BuildText,         FillText,         StoreText,         ConnectNothing},
  {Number,       BuildNumber,       FillNumber,       StoreNumberField,  ConnectNothing},
  {Pair,         BuildPair,         FillPair,         StorePair,         ConnectPair},
  {OffsetPair,   BuildPair,         FillPair,         StorePair,         ConnectPair},
  {GammaPair,    BuildGammaPair,    FillGammaPair,    StoreGammaPair,    ConnectPair},
  {ColourButton, BuildColourButton, FillColourButton, StoreColourButton, OnClick<ChooseRowColour>},
  {ColourList,   BuildListWithDots, FillColourList,   StoreColourList,   OnClick<ChooseListColour>},
  {FontList,     BuildListWithDots, FillFontList,     StoreFontList,     OnClick<ChooseRowFont>},
  {ImageFile,    BuildImageFile,    FillText,         StoreText,         OnClick<ChooseRowImage>},
  {DateTime,     BuildDateTime,     FillDateTime,     StoreDateTime,     ConnectNothing},
  {ThemeList,    BuildList,         FillThemeList,    StoreThemeList,    ConnectNothing},
  {InputFormat,  BuildFormatList,   FillFormatList,   StoreFormatList,   ConnectFormatList},
  {OutputFormat, BuildFormatList,   FillFormatList,   StoreFormatList,   ConnectFormatList},
  {BitDepth,     BuildBitDepth,     FillBitDepth,     StoreBitDepth,     ConnectNothing},
}};
// clang-format on

constexpr bool EveryKindInItsPlace() {
  // Runs at compile time, for the static_assert below. It catches swapped rows and also a missing
  // one: the array has Count elements, so a missing row leaves a zeroed element at the end whose
  // kind does not match its index.
  for (std::size_t i = 0; i < kBinders.size(); ++i) {
    if (kBinders[i].kind != static_cast<Control>(i)) return false;
  }
  return true;
}
static_assert(EveryKindInItsPlace(), "each kind's binder stands at the index of the kind");

}  // namespace

std::array<QWidget*, 7> Row::Widgets() const {
  // Members the kind does not use come out as nullptr, so test each pointer before using it.
  return {caption, field, slider, spin, unit, button, hex};
}

// The kind can serve as the index because EveryKindInItsPlace has checked the order. `Count` or a
// larger value makes at() throw std::out_of_range.
const ControlBinder& BinderOf(Control kind) { return kBinders.at(static_cast<std::size_t>(kind)); }

int ComboData(const QComboBox* list) {
  // -1 keeps "no entry" apart from the valid data 0. Entries added without data, such as the bit
  // depths, also read as 0, so use this only on lists whose entries carry integers.
  return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

std::string_view FormatPanelPrefix(Control kind) {
  return kind == Control::InputFormat ? "input:" : "output:";
}

std::string FormatPanelOf(const Row& row) {
  // Takes the format from the list and not from the setting, so the panel follows a choice that is
  // not stored yet. An input list standing on "png" would give "input:png".
  const std::string_view format = ChosenFormat(row);
  if (format.empty()) return {};
  return std::string(FormatPanelPrefix(row.rowSpec->control)) + std::string(format);
}

std::string ThemeOfList(const QComboBox* list, const std::string& shown) {
  // A null list counts as showing no theme, so the caller gets `shown` back.
  if (list == nullptr || list->currentIndex() < 0) return shown;
  return list->currentData().toString().toStdString();
}

}  // namespace quarlin::desktop::preferences
