#include "desktop/preferences/choosers.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

#include <array>
#include <string_view>

#include "engine/overlay/watermark_font.h"
#include "resources/language.h"

namespace quarlin::desktop {

namespace {

std::optional<QColor> SystemColourChooser(QWidget* parent, const QColor& preset) {
  const QColor colour = QColorDialog::getColor(preset, parent);
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

std::optional<ChosenFont> SystemFontChooser(QWidget* parent, const std::string& name, int size) {
  // The dialog lists installed families only: it opens on the one the name stands for, which
  // the watermark would be drawn with, rather than on the dialog's own default.
  const std::string shown = engine::ResolveFontFamily(name).value_or(name);
  QFont preset(QString::fromStdString(shown));
  if (size > 0) preset.setPointSize(size);
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, preset, parent);
  if (!ok) return std::nullopt;
  ChosenFont chosen;
  const std::string family = PlainFamilyName(font.family().toStdString());
  // The family the name was shown as keeps the name: "Arial" stays "Arial", not the family
  // that stands in for it on this computer.
  chosen.name = family == shown ? name : family;
  chosen.size = font.pointSize() > 0 ? font.pointSize() : size;
  chosen.style = (font.bold() ? 256 : 0) + (font.italic() ? 512 : 0);
  return chosen;
}

std::string SystemImageFileChooser(QWidget* parent, const std::string& title,
                                   const std::string& preset, const std::string& filter) {
  const QString qfilter = QString::fromStdString(filter);
  // The first filter is preselected.
  QString selected = qfilter.section(QStringLiteral(";;"), 0, 0);
  return QFileDialog::getOpenFileName(parent, QString::fromStdString(title),
                                      QString::fromStdString(preset), qfilter, &selected)
      .toStdString();
}

bool SystemYesNoQuestion(QWidget* parent, const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

ColourChooser g_colourChooser = SystemColourChooser;
FontChooser g_fontChooser = SystemFontChooser;
ImageFileChooser g_imageFileChooser = SystemImageFileChooser;
YesNoQuestion g_resetQuestion = SystemYesNoQuestion;

template <typename Chooser>
Chooser Replace(Chooser& slot, Chooser chooser, Chooser system) {
  const Chooser previous = slot;
  slot = chooser != nullptr ? chooser : system;
  return previous;
}

struct FilterRow {
  std::string_view description;
  std::string_view patterns;  // ";"-separated
};
// clang-format off
constexpr std::array<FilterRow, 3> kPictureFilters = {{
  {"JPEG File",                 "*.jpg;*.jpeg;*.jpe;*.jif"},
  {"Portable Network Graphics", "*.png"},
  {"Windows or OS/2 Bitmap",    "*.bmp;*.rle;*.dib"},
}};
// clang-format on

// Qt lists the patterns of a filter in parentheses, separated by blanks.
std::string QtFilterEntry(const std::string& description, std::string_view patterns) {
  std::string spaced(patterns);
  for (char& c : spaced) {
    if (c == ';') c = ' ';
  }
  return description + " (" + spaced + ")";
}

}  // namespace

std::string PlainFamilyName(const std::string& family) {
  // Qt shows a family that several foundries make as "Family [Foundry]".
  if (family.size() < 3 || family.back() != ']') return family;
  const auto open = family.rfind(" [");
  if (open == std::string::npos || open == 0) return family;
  return family.substr(0, open);
}

ColourChooser SetColourChooser(ColourChooser chooser) {
  return Replace(g_colourChooser, chooser, &SystemColourChooser);
}
FontChooser SetFontChooser(FontChooser chooser) {
  return Replace(g_fontChooser, chooser, &SystemFontChooser);
}
ImageFileChooser SetImageFileChooser(ImageFileChooser chooser) {
  return Replace(g_imageFileChooser, chooser, &SystemImageFileChooser);
}
YesNoQuestion SetResetQuestion(YesNoQuestion question) {
  return Replace(g_resetQuestion, question, &SystemYesNoQuestion);
}

bool AskResetToDefaults(QWidget* parent) {
  return g_resetQuestion(parent, resources::LanguageText("Msg", "Reset to Defaults"),
                         resources::LanguageText("Msg", "Ask reset to defaults"));
}

std::string WatermarkImageFilter() {
  std::string all;
  for (const FilterRow& row : kPictureFilters) {
    if (!all.empty()) all += ';';
    all += row.patterns;
  }
  std::string filter = QtFilterEntry(resources::LanguageText("Dialog", "All Supported Files"), all);
  for (const FilterRow& row : kPictureFilters) {
    filter += ";;" + QtFilterEntry(std::string(row.description), row.patterns);
  }
  // "All Files (*.*)": the description already names its pattern the way Qt reads it.
  filter += ";;" + resources::LanguageText("Dialog", "All Files") + " (*.*)";
  return filter;
}

namespace preferences {

std::optional<QColor> ChooseColour(QWidget* parent, const QColor& preset) {
  return g_colourChooser(parent, preset);
}
std::optional<ChosenFont> ChooseFont(QWidget* parent, const std::string& name, int size) {
  return g_fontChooser(parent, name, size);
}
std::string ChooseImageFile(QWidget* parent, const std::string& title, const std::string& preset,
                            const std::string& filter) {
  return g_imageFileChooser(parent, title, preset, filter);
}

}  // namespace preferences

}  // namespace quarlin::desktop
