#include "desktop/preferences/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "desktop/preferences/choosers.h"
#include "desktop/preferences/colours.h"
#include "desktop/preferences/spin_field.h"
#include "desktop/preferences/wheel_guard.h"
#include "desktop/preview_window.h"
#include "desktop/session.h"
#include "engine/child_protocol.h"
#include "resources/language.h"
#include "resources/themes.h"
#include "settings/config_file.h"
#include "settings/formats.h"
#include "util/text_util.h"

namespace quarlin::desktop {

namespace {

using preferences::Control;
using preferences::kNoSetting;
using preferences::RowSpec;
using settings::SettingId;

// clang-format off
constexpr int kWindowWidth   = 600;
constexpr int kWindowHeight  = 350;
constexpr int kPageX         = 140;
constexpr int kPageY         = 50;
constexpr int kPageWidth     = 450;
constexpr int kPageHeight    = 255;
constexpr int kPanelHeight   = 215;
constexpr int kInnerWidth    = 420;
constexpr int kControlHeight = 22;
constexpr int kCaptionX      = 10;
constexpr int kCaptionWidth  = 160;
constexpr int kPreviewInterval = 200;  // ms between two renders of the open preview
constexpr int kControlX      = 170;
constexpr int kControlWidth  = 240;
constexpr int kMaxThemes     = 128;
// clang-format on

const RowSpec kBitDepthRow{"Bits Per Pixel", Control::BitDepth};

std::string Pref(std::string_view key) { return resources::LanguageText("Preferences", key); }
QString QText(const std::string& text) { return QString::fromStdString(text); }

const settings::SettingDescriptor& D(SettingId id) { return settings::Descriptor(id); }

std::int64_t ReadNumber(SettingId id) {
  const auto& d = D(id);
  switch (settings::StorageOf(d.type)) {
    case settings::Storage::Int8: return settings::Int8Field(settings::g_settings, d);
    case settings::Storage::Int32: return settings::Int32Field(settings::g_settings, d);
    case settings::Storage::Float: {
      const float value = settings::FloatField(settings::g_settings, d);
      return std::isfinite(value) ? std::llround(std::clamp(value, -2.0e9f, 2.0e9f)) : 0;
    }
    case settings::Storage::String:
      return util::ParseLeadingInteger(settings::StringField(settings::g_settings, d));
  }
  return 0;
}

void StoreNumber(SettingId id, std::int64_t value) {
  const auto& d = D(id);
  switch (settings::StorageOf(d.type)) {
    case settings::Storage::Int8:
      settings::Int8Field(settings::g_settings, d) =
          static_cast<std::int8_t>(std::clamp<std::int64_t>(value, -128, 127));
      break;
    case settings::Storage::Int32:
      settings::Int32Field(settings::g_settings, d) = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()));
      break;
    case settings::Storage::Float:
      settings::FloatField(settings::g_settings, d) = static_cast<float>(value);
      break;
    case settings::Storage::String:
      settings::StringField(settings::g_settings, d) = std::to_string(value);
      break;
  }
}

std::string& TextSetting(SettingId id) {
  return settings::StringField(settings::g_settings, D(id));
}

// Texts typed by the user: blanks at the ends, tabs and line breaks anywhere are dropped
// (the ends are trimmed again so a pasted "\t name" does not keep its blank).
std::string CleanText(const std::string& text) {
  auto trimBlanks = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  std::string cleaned;
  for (const char c : trimBlanks(text)) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  return std::string(trimBlanks(cleaned));
}

int ComboData(const QComboBox* list) {
  return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

QIcon FormatIcon() {
  return QIcon(QPixmap::fromImage(resources::MenuIcon(resources::IconSlot::New)));
}

std::span<const std::string_view> FormatListOf(Control control) {
  return control == Control::InputFormat ? settings::formats::InputFormatList()
                                         : settings::formats::OutputFormatList();
}

std::string_view PanelPrefix(Control control) {
  return control == Control::InputFormat ? "input:" : "output:";
}

settings::ScreenSize PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return {screen->size().width(), screen->size().height()};
}

MainWindowUpdater& Updater() {
  static MainWindowUpdater updater;
  return updater;
}

}  // namespace

int g_iconReloadFlag = 0;

PreferencesWindow::PreferencesWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("preferencesWindow"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QText(Pref("Title")));
  setFixedSize(kWindowWidth, kWindowHeight);

  pageList_ = new QListWidget(this);
  pageList_->setGeometry(10, 10, 120, 295);
  pageList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The chosen page stays marked when the focus moves into the page.
  QPalette palette = pageList_->palette();
  for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  pageList_->setPalette(palette);

  header_ = new QFrame(this);
  header_->setGeometry(kPageX, 10, kPageWidth, 30);
  header_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  header_->setLineWidth(1);
  header_->setAutoFillBackground(true);
  QPalette white = header_->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  header_->setPalette(white);
  pageTitle_ = new QLabel(header_);
  pageTitle_->setGeometry(10, 5, kPageWidth - 20, 21);

  for (const preferences::PageSpec& page : preferences::Pages()) {
    pageList_->addItem(QText(Pref(page.name)));
    pages_.push_back(BuildPage(page));
  }
  connect(pageList_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) ShowPage(row);
  });
  preferences::GuardWheelInScrollAreas(this);

  auto button = [this](std::string_view key, int x) {
    auto* b = new QPushButton(QText(resources::LanguageText("Dialog", key)), this);
    b->setGeometry(x, 315, 80, 25);
    // Enter in a field must not end the window.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
  };
  defaultsButton_ = button("Defaults", 10);
  previewButton_ = button("Preview", 100);
  okButton_ = button("OK", 420);
  cancelButton_ = button("Cancel", 510);
  connect(defaultsButton_, &QPushButton::clicked, this, [this] { Defaults(); });
  connect(okButton_, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
  connect(previewButton_, &QPushButton::clicked, this, [this] { OpenPreview(); });
  previewTimer_ = new QTimer(this);
  previewTimer_->setSingleShot(true);
  previewTimer_->setInterval(kPreviewInterval);
  connect(previewTimer_, &QTimer::timeout, this, [this] { RenderPreview(); });
  WatchValues();

  for (auto& row : rows_) Connect(*row);
  std::set<SettingId> controllers;
  for (const preferences::RuleSpec& rule : preferences::Rules())
    controllers.insert(rule.controller);
  for (const SettingId controller : controllers) {
    const Row* row = RowOf(controller);
    if (row == nullptr) continue;
    if (auto* check = qobject_cast<QCheckBox*>(row->field)) {
      connect(check, &QCheckBox::toggled, this, [this, controller] { ApplyRules(controller); });
    } else if (auto* list = qobject_cast<QComboBox*>(row->field)) {
      connect(list, &QComboBox::currentIndexChanged, this,
              [this, controller] { ApplyRules(controller); });
    }
  }
}

PreferencesWindow::~PreferencesWindow() {
  // The controls still signal while they go with the window (a field losing its focus, the
  // preview closing): nothing of that may reach a window half gone.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

QWidget* PreferencesWindow::BuildPage(const preferences::PageSpec& page) {
  auto scrolled = [this](QWidget* parent, QRect geometry, int innerHeight) {
    auto* area = new QScrollArea(parent);
    area->setGeometry(geometry);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->verticalScrollBar()->setSingleStep(10);
    auto* inner = new QWidget;
    inner->setFixedSize(kInnerWidth, innerHeight);
    area->setWidget(inner);
    return std::pair<QWidget*, QWidget*>{area, inner};
  };

  QWidget* container = nullptr;
  QWidget* rowsParent = nullptr;
  const QRect pageGeometry(kPageX, kPageY, kPageWidth, kPageHeight);
  if (page.innerHeight > 0) {
    std::tie(container, rowsParent) = scrolled(this, pageGeometry, page.innerHeight);
  } else {
    container = rowsParent = new QWidget(this);
    container->setGeometry(pageGeometry);
  }
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    BuildRow(rowsParent, page.rows[i], preferences::kFirstRowY + preferences::kRowStep * int(i),
             {});
  }
  for (const preferences::PanelSpec& panel : page.panels) {
    QWidget* outer = nullptr;
    QWidget* inner = nullptr;
    const QRect geometry(0, preferences::kPanelY, kPageWidth, kPanelHeight);
    if (panel.innerHeight > 0) {
      std::tie(outer, inner) = scrolled(container, geometry, panel.innerHeight);
    } else {
      outer = inner = new QWidget(container);
      outer->setGeometry(geometry);
    }
    int y = preferences::kFirstRowY;
    const std::string format(panel.format);
    if (panel.bitDepthRow) {
      BuildRow(inner, kBitDepthRow, y, format);
      y += preferences::kRowStep;
    }
    for (const RowSpec& rowSpec : panel.rows) {
      BuildRow(inner, rowSpec, y, format);
      y += preferences::kRowStep;
    }
    outer->setVisible(false);
    panels_.emplace(std::string(panel.name), outer);
  }
  container->setVisible(false);
  return container;
}

void PreferencesWindow::BuildRow(QWidget* parent, const RowSpec& rowSpec, int y,
                                 const std::string& format) {
  auto row = std::make_unique<Row>();
  row->rowSpec = &rowSpec;
  row->setting = rowSpec.setting;
  row->format = format;
  if (rowSpec.control == Control::BitDepth) {
    const settings::SettingDescriptor* d = settings::BitDepthSetting(format);
    row->setting = d != nullptr ? d->id : kNoSetting;
  }
  row->caption = new QLabel(QText(Pref(rowSpec.caption)), parent);
  row->caption->setGeometry(kCaptionX, y + preferences::kCaptionDrop, kCaptionWidth, 20);

  const QRect full(kControlX, y, kControlWidth, kControlHeight);
  const QRect withButton(kControlX, y, 214, kControlHeight);
  auto dotsButton = [&] {
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("..."));
    b->setGeometry(389, y, 22, 22);
    row->button = b;
  };
  auto pair = [&](int sliderMin, int sliderMax, int spinMin, int spinMax, bool hundredths) {
    row->slider = new QSlider(Qt::Horizontal, parent);
    row->slider->setGeometry(kControlX, y, 170, kControlHeight);
    row->slider->setRange(sliderMin, sliderMax);
    row->spin = new preferences::SpinField(parent, spinMin, spinMax, hundredths);
    row->spin->setGeometry(340, y, 70, kControlHeight);
  };

  switch (rowSpec.control) {
    case Control::List:
    case Control::Language:
    case Control::ThemeList:
    case Control::InputFormat:
    case Control::OutputFormat:
    case Control::BitDepth:
      row->field = new QComboBox(parent);
      row->field->setGeometry(full);
      break;
    case Control::Check:
      row->field = new QCheckBox(parent);
      row->field->setGeometry(full);
      break;
    case Control::Text:
      row->field = new QLineEdit(parent);
      row->field->setGeometry(full);
      break;
    case Control::Number: {
      auto* field = new QLineEdit(parent);
      field->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
      row->field = field;
      row->unit = new QComboBox(parent);
      for (const std::string_view unit : rowSpec.values) row->unit->addItem(QText(Pref(unit)));
      // A unit name too long for the 70-pixel list takes room from the numeric field.
      const int extra = std::clamp(row->unit->sizeHint().width() - 70, 0, 40);
      field->setGeometry(kControlX, y, 160 - extra, kControlHeight);
      row->unit->setGeometry(340 - extra, y, 70 + extra, kControlHeight);
      break;
    }
    case Control::Pair:
      pair(rowSpec.minimum, rowSpec.maximum, rowSpec.minimum, rowSpec.maximum, false);
      break;
    case Control::OffsetPair:
      pair(0, rowSpec.maximum - rowSpec.minimum, rowSpec.minimum, rowSpec.maximum, false);
      break;
    case Control::GammaPair:
      pair(rowSpec.minimum, rowSpec.maximum, rowSpec.minimum, rowSpec.maximum, true);
      break;
    case Control::ColourButton: {
      auto* b = new QToolButton(parent);
      b->setGeometry(kControlX, y, 44, 22);
      b->setIconSize(QSize(34, 12));
      row->button = b;
      row->hex = new QLineEdit(parent);
      row->hex->setReadOnly(true);
      row->hex->setGeometry(220, y, 190, kControlHeight);
      break;
    }
    case Control::ColourList:
    case Control::FontList: {
      auto* list = new QComboBox(parent);
      list->setGeometry(withButton);
      list->setIconSize(QSize(16, 16));
      row->field = list;
      dotsButton();
      break;
    }
    case Control::ImageFile:
      row->field = new QLineEdit(parent);
      row->field->setGeometry(withButton);
      dotsButton();
      break;
    case Control::DateTime: {
      auto* field = new QDateTimeEdit(parent);
      field->setTimeSpec(Qt::UTC);
      // The stored value counts seconds on the local clock, so it is shown as it is.
      field->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
      field->setGeometry(full);
      row->field = field;
      break;
    }
  }
  if (auto* list = qobject_cast<QComboBox*>(row->field)) {
    if (rowSpec.control == Control::InputFormat || rowSpec.control == Control::OutputFormat) {
      list->setIconSize(QSize(16, 16));
    }
  }
  if (rowSpec.alwaysHidden) {
    for (QWidget* w : {static_cast<QWidget*>(row->caption), row->field}) {
      if (w != nullptr) w->setVisible(false);
    }
  }
  if (row->setting != kNoSetting) rowBySetting_[row->setting] = row.get();
  rows_.push_back(std::move(row));
}

void PreferencesWindow::Connect(Row& row) {
  const Control control = row.rowSpec->control;
  if (row.slider != nullptr) {
    // A slider at position p shows the value p + offset in its spin field.
    const int offset = control == Control::OffsetPair ? row.rowSpec->minimum : 0;
    QSlider* slider = row.slider;
    preferences::SpinField* spin = row.spin;
    connect(slider, &QSlider::valueChanged, this,
            [spin, offset](int position) { spin->SetPosition(position + offset); });
    spin->onChanged = [slider, offset](int value) {
      const QSignalBlocker blocker(slider);
      slider->setValue(value - offset);
    };
  }
  Row* r = &row;
  switch (control) {
    case Control::ColourButton:
      connect(row.button, &QAbstractButton::clicked, this, [this, r] { ChooseRowColour(*r); });
      break;
    case Control::ColourList:
      connect(row.button, &QAbstractButton::clicked, this, [this, r] { ChooseListColour(*r); });
      break;
    case Control::FontList:
      connect(row.button, &QAbstractButton::clicked, this, [this, r] { ChooseFont(*r); });
      break;
    case Control::ImageFile:
      connect(row.button, &QAbstractButton::clicked, this, [this, r] { ChooseImage(*r); });
      break;
    case Control::InputFormat:
    case Control::OutputFormat: {
      const SettingId setting = row.setting;
      connect(static_cast<QComboBox*>(row.field), &QComboBox::currentIndexChanged, this,
              [this, setting] { ShowFormatPanel(setting); });
      break;
    }
    default: break;
  }
}

const PreferencesWindow::Row* PreferencesWindow::RowOf(SettingId setting) const {
  const auto found = rowBySetting_.find(setting);
  return found != rowBySetting_.end() ? found->second : nullptr;
}

QWidget* PreferencesWindow::Panel(std::string_view name) const {
  const auto found = panels_.find(name);
  return found != panels_.end() ? found->second : nullptr;
}

void PreferencesWindow::Fill(int page) {
  titleFont_ = std::make_unique<QFont>(QApplication::font());
  titleFont_->setPointSize(10);
  titleFont_->setBold(true);
  pageTitle_->setFont(*titleFont_);
  for (auto& row : rows_) FillRow(*row);
  for (const preferences::RuleSpec& rule : preferences::Rules()) ApplyRule(rule);
  ShowPage(page);
  g_session.preferencesPage = 0;
}

void PreferencesWindow::FillRow(Row& row) {
  const RowSpec& rowSpec = *row.rowSpec;
  const SettingId setting = row.setting;
  auto* list = qobject_cast<QComboBox*>(row.field);
  const QSignalBlocker blocker(row.field);  // the rules run once after the fill
  auto selectValue = [&](std::int64_t value) {
    list->setCurrentIndex(value >= 0 && value < list->count() ? static_cast<int>(value) : 0);
  };

  switch (rowSpec.control) {
    case Control::List:
      list->clear();
      for (std::size_t i = 0; i < rowSpec.values.size(); ++i) {
        list->addItem(QText(Pref(rowSpec.values[i])),
                      i < rowSpec.itemData.size() ? rowSpec.itemData[i] : static_cast<int>(i));
      }
      selectValue(setting != kNoSetting ? ReadNumber(setting) : 0);
      break;
    case Control::Language:
      list->clear();
      list->addItem(QStringLiteral("English"));
      list->setCurrentIndex(0);
      break;
    case Control::Check:
      static_cast<QCheckBox*>(row.field)->setChecked(ReadNumber(setting) == 1);
      break;
    case Control::Text:
    case Control::ImageFile: {
      auto* field = static_cast<QLineEdit*>(row.field);
      field->setText(QText(TextSetting(setting)));
      // A text longer than the field reads from its start, not cut off at the front.
      field->setCursorPosition(0);
      break;
    }
    case Control::Number: {
      static_cast<QLineEdit*>(row.field)->setText(QString::number(ReadNumber(setting)));
      const std::int64_t unit =
          rowSpec.unitSetting != kNoSetting ? ReadNumber(rowSpec.unitSetting) : 0;
      row.unit->setCurrentIndex(unit >= 0 && unit < row.unit->count() ? int(unit) : 0);
      break;
    }
    case Control::Pair:
    case Control::OffsetPair:
    case Control::GammaPair: {
      std::int64_t value = ReadNumber(setting);
      if (rowSpec.control == Control::GammaPair) {
        const float gamma = settings::g_settings.imageGamma;
        value =
            std::isfinite(gamma) ? std::llround(std::clamp(gamma * 100.0f, -1.0e6f, 1.0e6f)) : 100;
      }
      row.spin->SetPosition(static_cast<int>(std::clamp<std::int64_t>(value, -1000000, 1000000)));
      const QSignalBlocker sliderBlocker(row.slider);
      row.slider->setValue(row.spin->Position() -
                           (rowSpec.control == Control::OffsetPair ? rowSpec.minimum : 0));
      break;
    }
    case Control::ColourButton: {
      const settings::Rgb colour = settings::ParseColor(TextSetting(setting));
      static_cast<QToolButton*>(row.button)->setIcon(QIcon(preferences::Swatch(colour, 34, 12)));
      row.hex->setText(QText(preferences::ColourText(colour)));
      break;
    }
    case Control::ColourList: {
      list->clear();
      for (const settings::Rgb colour :
           preferences::ColourListElements(TextSetting(rowSpec.listSetting))) {
        list->addItem(QIcon(preferences::Swatch(colour, 16, 16)),
                      QText(preferences::ColourName(colour)), preferences::ColourValue(colour));
      }
      list->setCurrentIndex(0);
      const int current =
          list->findData(preferences::ColourValue(settings::ParseColor(TextSetting(setting))));
      if (current >= 0) list->setCurrentIndex(current);
      break;
    }
    case Control::FontList: {
      std::string& fonts = TextSetting(rowSpec.listSetting);
      if (fonts.empty()) fonts = TextSetting(setting);
      list->clear();
      for (const std::string& name : preferences::NameListElements(fonts)) {
        if (!name.empty()) list->addItem(QText(name));
      }
      list->setCurrentIndex(0);
      const int current =
          list->findText(QText(TextSetting(setting)), Qt::MatchExactly | Qt::MatchCaseSensitive);
      if (current >= 0) list->setCurrentIndex(current);
      break;
    }
    case Control::DateTime:
      static_cast<QDateTimeEdit*>(row.field)->setDateTime(
          QDateTime::fromSecsSinceEpoch(ReadNumber(setting), Qt::UTC));
      break;
    case Control::ThemeList: {
      list->clear();
      const auto& names = resources::g_installedThemes.names;
      if (names.empty()) {
        list->addItem(QText(Pref("None")), QString());
      } else {
        std::vector<std::pair<std::string, std::string>> themes(names.begin(), names.end());
        std::stable_sort(themes.begin(), themes.end(), [](const auto& a, const auto& b) {
          return util::ToLowerAscii(a.first) < util::ToLowerAscii(b.first);
        });
        if (themes.size() > kMaxThemes) themes.resize(kMaxThemes);
        for (const auto& [identifier, name] : themes) {
          if (!name.empty()) list->addItem(QText(name), QText(identifier));
        }
      }
      list->setCurrentIndex(0);
      const int current = list->findData(QText(settings::g_settings.uiTheme));
      if (current >= 0) list->setCurrentIndex(current);
      break;
    }
    case Control::InputFormat:
    case Control::OutputFormat: {
      list->clear();
      const auto formats = FormatListOf(rowSpec.control);
      for (std::size_t i = 0; i < formats.size(); ++i) {
        list->addItem(FormatIcon(), QText(util::ToUpperAscii(formats[i])), static_cast<int>(i));
      }
      const std::string& chosen = TextSetting(setting);
      const auto found = std::find(formats.begin(), formats.end(), chosen);
      list->setCurrentIndex(found != formats.end() ? int(found - formats.begin()) : 0);
      break;
    }
    case Control::BitDepth: {
      list->clear();
      list->addItem(QText(Pref("Auto")));
      const std::string depths(settings::formats::LookupOutputFormat(row.format).bitDepths);
      for (const std::string& depth : preferences::NameListElements(depths)) {
        if (!depth.empty()) list->addItem(QText(depth));
      }
      const std::int64_t value = setting != kNoSetting ? ReadNumber(setting) : 0;
      const int current = value != 0 ? list->findText(QString::number(value)) : 0;
      list->setCurrentIndex(current > 0 ? current : 0);
      break;
    }
  }
}

void PreferencesWindow::StoreRow(const Row& row) {
  const RowSpec& rowSpec = *row.rowSpec;
  const SettingId setting = row.setting;
  if (setting == kNoSetting) return;
  auto* list = qobject_cast<QComboBox*>(row.field);
  auto lineText = [&](QWidget* w) { return static_cast<QLineEdit*>(w)->text().toStdString(); };

  switch (rowSpec.control) {
    case Control::List:
      if (list->currentIndex() >= 0) StoreNumber(setting, list->currentIndex());
      break;
    case Control::Language: TextSetting(setting) = "en"; break;
    case Control::Check:
      StoreNumber(setting, static_cast<QCheckBox*>(row.field)->isChecked() ? 1 : 0);
      break;
    case Control::Text:
    case Control::ImageFile: TextSetting(setting) = CleanText(lineText(row.field)); break;
    case Control::Number:
      StoreNumber(setting, util::ParseLeadingInteger(lineText(row.field)));
      if (rowSpec.unitSetting != kNoSetting)
        StoreNumber(rowSpec.unitSetting, row.unit->currentIndex());
      break;
    case Control::Pair:
    case Control::OffsetPair: StoreNumber(setting, row.spin->Position()); break;
    case Control::GammaPair:
      settings::g_settings.imageGamma = static_cast<float>(row.spin->Position()) / 100.0f;
      break;
    case Control::ColourButton:
      TextSetting(setting) =
          preferences::ColourText(settings::ParseColor(row.hex->text().toStdString()));
      break;
    case Control::ColourList:
      if (list->currentIndex() >= 0) {
        TextSetting(setting) =
            preferences::ColourText(preferences::ColourFromValue(ComboData(list)));
      }
      break;
    case Control::FontList: TextSetting(setting) = list->currentText().toStdString(); break;
    case Control::DateTime:
      StoreNumber(setting, static_cast<QDateTimeEdit*>(row.field)->dateTime().toSecsSinceEpoch());
      break;
    case Control::ThemeList: TextSetting(setting) = SelectedTheme(); break;
    case Control::InputFormat:
    case Control::OutputFormat: {
      const auto formats = FormatListOf(rowSpec.control);
      const int index = ComboData(list);
      if (index >= 0 && index < static_cast<int>(formats.size())) {
        TextSetting(setting) = std::string(formats[index]);
      }
      break;
    }
    case Control::BitDepth:
      StoreNumber(setting, list->currentIndex() <= 0
                               ? 0
                               : util::ParseLeadingInteger(list->currentText().toStdString()));
      break;
  }
}

std::string PreferencesWindow::SelectedTheme() const {
  const auto* list = FieldOf<QComboBox>(SettingId::uiTheme);
  // A table whose themes all lack a display name lists nothing: the theme stays as it was.
  if (list == nullptr || list->currentIndex() < 0) return settings::g_settings.uiTheme;
  return list->currentData().toString().toStdString();
}

int PreferencesWindow::IconReloadFor(const std::string& theme, int size) const {
  int flag = g_iconReloadFlag;
  if (size != settings::g_settings.uiSize) flag = 2;
  if (theme != settings::g_settings.uiTheme) flag = 1;
  return flag;
}

int PreferencesWindow::ControlValue(SettingId setting) const {
  const Row* row = RowOf(setting);
  if (row == nullptr) return 0;
  if (const auto* check = qobject_cast<const QCheckBox*>(row->field)) return check->isChecked();
  if (const auto* list = qobject_cast<const QComboBox*>(row->field)) return list->currentIndex();
  return 0;
}

void PreferencesWindow::SetRowEnabled(SettingId setting, bool enabled) {
  const Row* row = RowOf(setting);
  if (row == nullptr) return;
  for (QWidget* w :
       {static_cast<QWidget*>(row->caption), row->field, static_cast<QWidget*>(row->slider),
        static_cast<QWidget*>(row->spin), static_cast<QWidget*>(row->unit),
        static_cast<QWidget*>(row->button), static_cast<QWidget*>(row->hex)}) {
    if (w != nullptr) w->setEnabled(enabled);
  }
}

void PreferencesWindow::SetRowShown(SettingId setting, bool shown) {
  const Row* row = RowOf(setting);
  if (row == nullptr) return;
  if (row->rowSpec->alwaysHidden) shown = false;
  for (QWidget* w :
       {static_cast<QWidget*>(row->caption), row->field, static_cast<QWidget*>(row->slider),
        static_cast<QWidget*>(row->spin), static_cast<QWidget*>(row->unit),
        static_cast<QWidget*>(row->button), static_cast<QWidget*>(row->hex)}) {
    if (w != nullptr) w->setVisible(shown);
  }
}

void PreferencesWindow::ApplyRule(const preferences::RuleSpec& rule) {
  const int value = ControlValue(rule.controller);
  const bool on = value >= 0 && value < 32 && ((rule.onValues >> value) & 1u) != 0;
  if (!rule.panel.empty()) {
    if (QWidget* panel = Panel(rule.panel)) panel->setVisible(on);
    return;
  }
  for (const SettingId target : rule.rows) {
    if (target == kNoSetting) continue;
    if (rule.effect == preferences::Effect::Enable) {
      SetRowEnabled(target, on);
    } else {
      SetRowShown(target, on);
    }
  }
}

void PreferencesWindow::ApplyRules(SettingId controller) {
  for (const preferences::RuleSpec& rule : preferences::Rules()) {
    if (rule.controller == controller) ApplyRule(rule);
  }
}

void PreferencesWindow::ShowFormatPanel(SettingId listSetting) {
  const Row* row = RowOf(listSetting);
  if (row == nullptr) return;
  const auto formats = FormatListOf(row->rowSpec->control);
  const int index = ComboData(static_cast<QComboBox*>(row->field));
  const std::string prefix(PanelPrefix(row->rowSpec->control));
  const std::string wanted = index >= 0 && index < static_cast<int>(formats.size())
                                 ? prefix + std::string(formats[index])
                                 : std::string();
  for (const auto& [name, panel] : panels_) {
    if (name.starts_with(prefix)) panel->setVisible(name == wanted);
  }
}

void PreferencesWindow::ShowPage(int page) {
  if (page < 0 || page >= preferences::kPageCount) page = 0;
  currentPage_ = page;
  pageTitle_->setText(QText(Pref(preferences::Pages()[page].name)));
  for (int i = 0; i < preferences::kPageCount; ++i) pages_[i]->setVisible(i == page);
  if (pageList_->currentRow() != page) {
    const QSignalBlocker blocker(pageList_);
    pageList_->setCurrentRow(page);
  }
  ShowFormatPanel(SettingId::inputFormat);
  ShowFormatPanel(SettingId::outputFormat);
}

void PreferencesWindow::ChooseRowColour(Row& row) {
  const settings::Rgb current = settings::ParseColor(row.hex->text().toStdString());
  const std::optional<QColor> chosen =
      preferences::ChooseColour(this, preferences::ToQColor(current));
  if (!chosen || !chosen->isValid()) return;
  const settings::Rgb colour = preferences::FromQColor(*chosen);
  if (colour == current) return;
  static_cast<QToolButton*>(row.button)->setIcon(QIcon(preferences::Swatch(colour, 34, 12)));
  row.hex->setText(QText(preferences::ColourText(colour)));
}

void PreferencesWindow::ChooseListColour(Row& row) {
  auto* list = static_cast<QComboBox*>(row.field);
  const settings::Rgb current =
      list->currentIndex() >= 0 ? preferences::ColourFromValue(ComboData(list)) : settings::Rgb{};
  const std::optional<QColor> chosen =
      preferences::ChooseColour(this, preferences::ToQColor(current));
  if (!chosen || !chosen->isValid()) return;
  const settings::Rgb colour = preferences::FromQColor(*chosen);
  // The new colour joins the offered colours at once; a later Cancel keeps it there.
  std::string& colours = TextSetting(row.rowSpec->listSetting);
  const auto known = preferences::ColourListElements(colours);
  if (std::find(known.begin(), known.end(), colour) == known.end()) {
    list->addItem(QIcon(preferences::Swatch(colour, 16, 16)),
                  QText(preferences::ColourName(colour)), preferences::ColourValue(colour));
    colours += (colours.empty() ? "" : ",") + preferences::ColourText(colour);
  }
  const int index = list->findData(preferences::ColourValue(colour));
  if (index >= 0) list->setCurrentIndex(index);
}

void PreferencesWindow::ChooseFont(Row& row) {
  auto* list = static_cast<QComboBox*>(row.field);
  auto* sizeField = FieldOf<QLineEdit>(SettingId::fontSize);
  const int size = sizeField != nullptr
                       ? static_cast<int>(std::clamp<std::int64_t>(
                             util::ParseLeadingInteger(sizeField->text().toStdString()), 0, 10000))
                       : 0;
  const std::optional<ChosenFont> chosen =
      preferences::ChooseFont(this, list->currentText().toStdString(), size);
  if (!chosen) return;
  std::string name;
  for (const char c : chosen->name) {
    if (c != ',') name += c;
  }
  if (name.empty()) return;
  // The font joins the offered fonts at once; a later Cancel keeps it there.
  std::string& fonts = TextSetting(row.rowSpec->listSetting);
  const auto known = preferences::NameListElements(fonts);
  if (std::find(known.begin(), known.end(), name) == known.end()) {
    list->addItem(QText(name));
    fonts += (fonts.empty() ? "" : ",") + name;
  }
  const int index = list->findText(QText(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) list->setCurrentIndex(index);
  if (sizeField != nullptr) sizeField->setText(QString::number(chosen->size));
  if (auto* style = FieldOf<QComboBox>(SettingId::fontStyle)) {
    const int entry = style->findData(chosen->style);
    if (entry >= 0) style->setCurrentIndex(entry);
  }
}

void PreferencesWindow::ChooseImage(Row& row) {
  auto* field = static_cast<QLineEdit*>(row.field);
  const std::string preset(util::Trim(field->text().toStdString()));
  const std::string path = preferences::ChooseImageFile(
      this, resources::LanguageText("Dialog", "Select Watermark Image"), preset,
      WatermarkImageFilter());
  if (!path.empty()) field->setText(QText(path));
}

void PreferencesWindow::StoreAll() {
  for (const auto& row : rows_) StoreRow(*row);
  // The colour steps run only when one of their four values does something.
  const Row* gamma = RowOf(SettingId::imageGamma);
  auto& s = settings::g_settings;
  s.doImageColorCorrection =
      (s.imageBrightness != 0 || s.imageContrast != 0 ||
       (gamma != nullptr && gamma->spin->Position() != 100) || s.imageInvert != 0)
          ? 1
          : 0;
}

settings::Settings PreferencesWindow::PendingSettings() {
  // The rows store into the settings record; the saved one is put back at once.
  settings::Settings saved = settings::g_settings;
  StoreAll();
  return std::exchange(settings::g_settings, std::move(saved));
}

void PreferencesWindow::Ok() {
  if (closing_) return;
  const auto* size = FieldOf<QComboBox>(SettingId::uiSize);
  g_iconReloadFlag = IconReloadFor(
      SelectedTheme(), size != nullptr ? size->currentIndex() : settings::g_settings.uiSize);
  StoreAll();
  settings::SaveConfiguration();
  ApplyPreferencesToMainWindow();
  CloseWindow(QDialog::Accepted);
}

void PreferencesWindow::OpenPreview() {
  if (preview_ == nullptr) {
    preview_ = new PreviewWindow(this);
    connect(preview_, &QObject::destroyed, this, [this] { preview_ = nullptr; });
    preview_->setAttribute(Qt::WA_DeleteOnClose);
  }
  preview_->show();
  preview_->raise();
  previewed_.clear();
  RenderPreview();
}

void PreferencesWindow::WatchValues() {
  const auto edited = [this] { ValueEdited(); };
  for (auto* list : findChildren<QComboBox*>()) {
    connect(list, &QComboBox::currentIndexChanged, this, edited);
    connect(list, &QComboBox::editTextChanged, this, edited);
  }
  for (auto* check : findChildren<QCheckBox*>()) connect(check, &QCheckBox::toggled, this, edited);
  for (auto* field : findChildren<QLineEdit*>()) {
    connect(field, &QLineEdit::textChanged, this, edited);
  }
  for (auto* slider : findChildren<QSlider*>()) {
    connect(slider, &QSlider::valueChanged, this, edited);
  }
  for (auto* spin : findChildren<QAbstractSpinBox*>()) {
    connect(spin, &QAbstractSpinBox::editingFinished, this, edited);
  }
  for (auto* time : findChildren<QDateTimeEdit*>()) {
    connect(time, &QDateTimeEdit::dateTimeChanged, this, edited);
  }
}

void PreferencesWindow::ValueEdited() {
  // Started by the first change and not restarted by the next ones, so a steady stream of
  // keystrokes still renders every 200 ms.
  if (preview_ != nullptr && !closing_ && !previewTimer_->isActive()) previewTimer_->start();
}

void PreferencesWindow::RenderPreview() {
  if (preview_ == nullptr || closing_) return;
  engine::RenderRequest request = PreviewRequestFor(PendingSettings());
  std::string encoded = engine::EncodeRenderRequest(request);
  if (encoded == previewed_) return;
  previewed_ = std::move(encoded);
  preview_->Render(std::move(request));
}

void PreferencesWindow::Defaults() {
  if (closing_) return;
  if (!AskResetToDefaults(this)) return;
  const std::string theme = SelectedTheme();
  const auto* size = FieldOf<QComboBox>(SettingId::uiSize);
  const int sizeIndex = size != nullptr ? size->currentIndex() : settings::g_settings.uiSize;
  settings::ResetSettings(false, PrimaryScreenSize());
  g_iconReloadFlag = IconReloadFor(theme, sizeIndex);
  settings::SaveConfiguration();
  ApplyPreferencesToMainWindow();
  CloseWindow(QDialog::Accepted);
}

void PreferencesWindow::reject() {
  if (closing_) return;
  CloseWindow(QDialog::Rejected);
}

void PreferencesWindow::CloseWindow(int result) {
  closing_ = true;
  previewTimer_->stop();
  if (preview_ != nullptr) preview_->close();
  pageTitle_->setFont(QFont());
  titleFont_.reset();
  QDialog::done(result);
}

PreferencesWindow* CreatePreferencesWindow(QWidget* parent, int page) {
  auto* window = new PreferencesWindow(parent);
  window->Fill(page);
  return window;
}

void OpenPreferencesWindow(QWidget* parent, int page) {
  std::unique_ptr<PreferencesWindow> window(CreatePreferencesWindow(parent, page));
  window->setWindowModality(Qt::ApplicationModal);
  if (parent != nullptr) {
    const QPoint centre = parent->frameGeometry().center();
    window->move(centre.x() - kWindowWidth / 2, centre.y() - kWindowHeight / 2);
  }
  window->show();
  window->PageList()->setFocus();
  window->exec();
  window.reset();
  if (parent != nullptr) {
    parent->activateWindow();
    parent->setFocus();
  }
}

MainWindowUpdater SetMainWindowUpdater(MainWindowUpdater updater) {
  MainWindowUpdater previous = std::move(Updater());
  Updater() = std::move(updater);
  return previous;
}

void ApplyPreferencesToMainWindow() {
  MainWindowUpdate update;
  if (g_iconReloadFlag == 2) {
    resources::LoadThemeImages(false, false, true);
    update.iconReload = 2;
  } else if (g_iconReloadFlag == 1) {
    resources::LoadThemeImages(true, true, true);
    update.iconReload = 1;
  }
  g_iconReloadFlag = 0;
  const auto formats = settings::formats::OutputFormatList();
  const auto found = std::find(formats.begin(), formats.end(), settings::g_settings.outputFormat);
  update.outputFormatIndex =
      found != formats.end() ? static_cast<int>(found - formats.begin()) : -1;
  update.outFoldersNumber = settings::g_settings.outFoldersNumber;
  if (Updater()) Updater()(update);
}

void ResetPreferencesWindowState() {
  g_iconReloadFlag = 0;
  SetMainWindowUpdater(nullptr);
  SetColourChooser(nullptr);
  SetFontChooser(nullptr);
  SetImageFileChooser(nullptr);
  SetResetQuestion(nullptr);
}

}  // namespace quarlin::desktop
