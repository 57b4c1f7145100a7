/*
 * Connects the row buttons to the chooser dialogs. Each function seeds its chooser with what the
 * row shows now, returns without touching anything when no usable choice comes back, and otherwise
 * writes the result into the row's widgets. The two list functions also append an unknown entry to
 * the comma-separated list setting at once, through the reference from TextSetting; the selected
 * value itself goes only into the widgets here. The font chooser reaches beyond its own row and
 * finds the size and style rows through the host.
 */
#include "desktop/preferences/row_actions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "desktop/preferences/choosers.h"
#include "desktop/preferences/colours.h"
#include "desktop/preferences/setting_fields.h"
#include "desktop/preferences/texts.h"
#include "util/text_util.h"

namespace quarlin::desktop::preferences {

namespace {

// Null means either that the host has no row for the setting or that the row's field is another
// widget type, so callers need just one check.
template <typename Widget>
Widget* FieldOf(const RowHost& host, settings::SettingId setting) {
  const Row* row = host.RowOf(setting);
  return row != nullptr ? qobject_cast<Widget*>(row->field) : nullptr;
}

}  // namespace

void ChooseRowColour(RowHost& host, Row& row) {
  const settings::Rgb current = settings::ParseColor(row.hex->text().toStdString());
  const std::optional<QColor> chosen = ChooseColour(host.HostWidget(), ToQColor(current));
  if (!chosen || !chosen->isValid()) return;
  const settings::Rgb colour = FromQColor(*chosen);
  // An unchanged colour leaves the row alone; otherwise swatch and text are updated together so
  // they cannot disagree.
  if (colour == current) return;
  static_cast<QToolButton*>(row.button)->setIcon(QIcon(Swatch(colour, 34, 12)));
  row.hex->setText(QText(ColourText(colour)));
}

void ChooseListColour(RowHost& host, Row& row) {
  auto* list = static_cast<QComboBox*>(row.field);
  // With nothing selected the index is -1, and the chooser starts from a default Rgb instead of
  // reading item data.
  const settings::Rgb current =
      list->currentIndex() >= 0 ? ColourFromValue(ComboData(list)) : settings::Rgb{};
  const std::optional<QColor> chosen = ChooseColour(host.HostWidget(), ToQColor(current));
  if (!chosen || !chosen->isValid()) return;
  const settings::Rgb colour = FromQColor(*chosen);
  std::string& colours = TextSetting(row.rowSpec->listSetting);
  const auto known = ColourListElements(colours);
  // The setting's elements decide whether the colour is new, so choosing a known one again only
  // selects it.
  if (std::find(known.begin(), known.end(), colour) == known.end()) {
    list->addItem(QIcon(Swatch(colour, 16, 16)), QText(ColourName(colour)), ColourValue(colour));
    // No comma goes before the first element: an empty list becomes "FF0000", and a second colour
    // makes it "FF0000,00FF00".
    colours += (colours.empty() ? "" : ",") + ColourText(colour);
  }
  const int index = list->findData(ColourValue(colour));
  if (index >= 0) list->setCurrentIndex(index);
}

void ChooseRowFont(RowHost& host, Row& row) {
  auto* list = static_cast<QComboBox*>(row.field);
  auto* sizeField = FieldOf<QLineEdit>(host, settings::SettingId::fontSize);
  // The clamp comes before the cast so that a very long number cannot overflow int; without a size
  // row the chooser gets 0.
  const int size = sizeField != nullptr
                       ? static_cast<int>(std::clamp<std::int64_t>(
                             util::ParseLeadingInteger(sizeField->text().toStdString()), 0, 10000))
                       : 0;
  const std::optional<ChosenFont> chosen =
      ChooseFont(host.HostWidget(), list->currentText().toStdString(), size);
  if (!chosen) return;
  // Commas separate the names in the list setting, so they are dropped: "A,B" would otherwise read
  // back as two fonts.
  std::string name;
  for (const char c : chosen->name) {
    if (c != ',') name += c;
  }
  if (name.empty()) return;
  std::string& fonts = TextSetting(row.rowSpec->listSetting);
  const auto known = NameListElements(fonts);
  if (std::find(known.begin(), known.end(), name) == known.end()) {
    list->addItem(QText(name));
    fonts += (fonts.empty() ? "" : ",") + name;
  }
  const int index = list->findText(QText(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) list->setCurrentIndex(index);
  if (sizeField != nullptr) sizeField->setText(QString::number(chosen->size));
  if (auto* style = FieldOf<QComboBox>(host, settings::SettingId::fontStyle)) {
    // Matched by item data, not by index: style 512 finds entry 2 of kFontStyleData. An unlisted
    // style leaves the selection as it is.
    const int entry = style->findData(chosen->style);
    if (entry >= 0) style->setCurrentIndex(entry);
  }
}

void ChooseRowImage(RowHost& host, Row& row) {
  auto* field = static_cast<QLineEdit*>(row.field);
  const std::string preset(util::Trim(field->text().toStdString()));
  const std::string path = ChooseImageFile(
      host.HostWidget(), resources::LanguageText("Dialog", "Select Watermark Image"), preset,
      WatermarkImageFilter());
  if (!path.empty()) field->setText(QText(path));
}

}  // namespace quarlin::desktop::preferences
