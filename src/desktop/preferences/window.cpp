/*
 * Builds the preferences dialog from tables of pages, panels and rows, and moves values between
 * its controls and the global settings. The constructor creates and connects the controls; Fill
 * must follow, because it loads the values, applies the rules that enable or show rows, and picks
 * the page. An edit starts a timer that renders the open preview from a temporary copy of the
 * settings. OK and Defaults save the configuration, hand the changes to the main window through an
 * installed callback and close the dialog.
 */
#include "desktop/preferences/window.h"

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
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <set>
#include <utility>

#include "desktop/preferences/spin_field.h"
#include "desktop/preferences/texts.h"
#include "desktop/preferences/wheel_guard.h"
#include "desktop/preview_window.h"
#include "desktop/session.h"
#include "engine/child_protocol.h"
#include "resources/language.h"
#include "resources/themes.h"
#include "settings/config_file.h"
#include "settings/formats.h"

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
// Thirty pixels narrower than the page (450 - 420), which leaves room for the vertical scroll bar.
constexpr int kInnerWidth    = 420;
constexpr int kCaptionX      = 10;
constexpr int kCaptionWidth  = 160;
constexpr int kPreviewInterval = 200;  // ms between two renders of the open preview
// clang-format on

const RowSpec kBitDepthRow{"Bits Per Pixel", Control::BitDepth};

using preferences::Pref;
using preferences::QText;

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

// 0 means no reload, 1 a changed theme, 2 a changed size only. Ok and Defaults set it;
// ApplyPreferencesToMainWindow acts on it and puts it back to 0.
int g_iconReloadFlag = 0;

// The pages are built before the wheel guard, WatchValues and the rule connections, since these
// look up the controls that exist at that moment.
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

  // The list and pages_ are filled in the same order, so list row i belongs to pages_[i]; ShowPage
  // relies on that.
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
  // Runs before a preview exists, so the preview's page chooser, a later child of this window, is
  // not watched as if it were a setting.
  WatchValues();

  for (auto& row : rows_) preferences::BinderOf(row->rowSpec->control).connect(*row, *this);
  // A set, because one controller may appear in several rules; ApplyRules goes through all of
  // them, so one connection per controller is enough.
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

// Creates a page, hidden, and returns its outer widget. The panels of a page share one rectangle
// and start hidden; ApplyRule and ShowFormatPanel choose later which is seen.
QWidget* PreferencesWindow::BuildPage(const preferences::PageSpec& page) {
  // Returns the scroll area and the widget inside it: the first is placed and hidden, the second
  // becomes the parent of the rows.
  auto scrolled = [](QWidget* parent, QRect geometry, int innerHeight) {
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

// The row keeps the address of rowSpec, so the specification must outlive the window; a temporary
// would leave it dangling.
void PreferencesWindow::BuildRow(QWidget* parent, const RowSpec& rowSpec, int y,
                                 const std::string& format) {
  auto row = std::make_unique<Row>();
  row->rowSpec = &rowSpec;
  row->setting = rowSpec.setting;
  row->format = format;
  row->caption = new QLabel(QText(Pref(rowSpec.caption)), parent);
  row->caption->setGeometry(kCaptionX, y + preferences::kCaptionDrop, kCaptionWidth, 20);
  preferences::BinderOf(rowSpec.control).build(*row, parent, y);
  // The row still joins rows_ below, so it is filled and stored like a visible one.
  if (rowSpec.alwaysHidden) {
    for (QWidget* w : {static_cast<QWidget*>(row->caption), row->field}) {
      if (w != nullptr) w->setVisible(false);
    }
  }
  // The raw pointer survives the move below, because moving a unique_ptr does not move the Row. If
  // two rows show the same setting, RowOf finds the later one.
  if (row->setting != kNoSetting) rowBySetting_[row->setting] = row.get();
  rows_.push_back(std::move(row));
}

const PreferencesWindow::Row* PreferencesWindow::RowOf(SettingId setting) const {
  const auto found = rowBySetting_.find(setting);
  return found != rowBySetting_.end() ? found->second : nullptr;
}

QWidget* PreferencesWindow::Panel(std::string_view name) const {
  const auto found = panels_.find(name);
  return found != panels_.end() ? found->second : nullptr;
}

// Every row is filled before the first rule runs, since a rule reads its controller's value and
// would otherwise act on an unfilled control.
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
  const QSignalBlocker blocker(row.field);  // the rules run once after the fill
  preferences::BinderOf(row.rowSpec->control).fill(row);
}

void PreferencesWindow::StoreRow(const Row& row) {
  if (row.setting == kNoSetting) return;
  preferences::BinderOf(row.rowSpec->control).store(row);
}

std::string PreferencesWindow::SelectedTheme() const {
  return preferences::ThemeOfList(FieldOf<QComboBox>(SettingId::uiTheme),
                                  settings::g_settings.uiTheme);
}

// Starts from the flag already pending and compares the arguments with g_settings as it stands at
// the call. The theme is tested last so that it wins: if theme and size both differ, the result is
// 1.
int PreferencesWindow::IconReloadFor(const std::string& theme, int size) const {
  int flag = g_iconReloadFlag;
  if (size != settings::g_settings.uiSize) flag = 2;
  if (theme != settings::g_settings.uiTheme) flag = 1;
  return flag;
}

// The number a rule tests: 0 or 1 for a check box, the index for a list, -1 if nothing is
// selected. A missing row or another kind of control counts as 0.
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
  for (QWidget* w : row->Widgets()) {
    if (w != nullptr) w->setEnabled(enabled);
  }
}

void PreferencesWindow::SetRowShown(SettingId setting, bool shown) {
  const Row* row = RowOf(setting);
  if (row == nullptr) return;
  if (row->rowSpec->alwaysHidden) shown = false;
  for (QWidget* w : row->Widgets()) {
    if (w != nullptr) w->setVisible(shown);
  }
}

// onValues is a bit mask with one bit per controller value: with 6 (binary 110), values 1 and 2
// turn the rule on and 0 turns it off. The range test comes first because a negative or too large
// shift is undefined; such values count as off. A rule that names a panel acts on that panel
// alone.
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

// Rules run in table order, so if two of them set the same state of a row, the later one decides.
void PreferencesWindow::ApplyRules(SettingId controller) {
  for (const preferences::RuleSpec& rule : preferences::Rules()) {
    if (rule.controller == controller) ApplyRule(rule);
  }
}

// The prefix limits the change to one family of panels, so choosing an output format leaves the
// input panels alone. If no panel has the wanted name, the whole family is hidden.
void PreferencesWindow::ShowFormatPanel(SettingId listSetting) {
  const Row* row = RowOf(listSetting);
  if (row == nullptr) return;
  const std::string_view prefix = preferences::FormatPanelPrefix(row->rowSpec->control);
  const std::string wanted = preferences::FormatPanelOf(*row);
  for (const auto& [name, panel] : panels_) {
    if (name.starts_with(prefix)) panel->setVisible(name == wanted);
  }
}

// A page number outside the table falls back to 0. The list's signals are blocked while its row is
// set, as currentRowChanged would call this method again.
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

// The rows are stored first, because the test below reads the new brightness, contrast and invert
// values from the settings. Gamma comes from its spin field, where 100 stands for 1.00. With
// brightness, contrast and invert at 0 and gamma at 100 the flag is 0; moving gamma to 101 makes
// it 1.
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
  // Returns the record with the page values and puts the saved copy back in the same step.
  return std::exchange(settings::g_settings, std::move(saved));
}

// The reload flag is worked out before StoreAll, because it compares the controls with the
// settings still in force; after the store they would match and the change would go unnoticed.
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
    // The preview deletes itself when closed, so the pointer must be cleared or the next use would
    // reach a deleted window.
    connect(preview_, &QObject::destroyed, this, [this] { preview_ = nullptr; });
    preview_->setAttribute(Qt::WA_DeleteOnClose);
  }
  preview_->show();
  preview_->raise();
  // Forgets the last request, so the button renders again even if no value has changed.
  previewed_.clear();
  RenderPreview();
}

// Connections may overlap: a spin field contains a QLineEdit, so typing arrives through
// textChanged and its end through editingFinished. ValueEdited absorbs the extra calls while the
// timer runs.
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

// A change undone before the timer fires, such as a box ticked and cleared again, gives the same
// encoded request and starts no new render.
void PreferencesWindow::RenderPreview() {
  if (preview_ == nullptr || closing_) return;
  engine::RenderRequest request = PreviewRequestFor(PendingSettings());
  std::string encoded = engine::EncodeRenderRequest(request);
  if (encoded == previewed_) return;
  previewed_ = std::move(encoded);
  preview_->Render(std::move(request));
}

// Nothing changes unless the question is confirmed. After that the values on the pages are
// dropped, and the reset settings are saved and passed on.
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

// closing_ is set first, because closing the preview and hiding the window can still raise
// signals; ValueEdited, RenderPreview, Ok, Defaults and reject check it and return.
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

// Returns only after the window is closed and destroyed. It is centred on the parent: a parent
// centre of (960, 540) puts the top left corner at (960 - 300, 540 - 175) = (660, 365).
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

// Returns the callback it replaces, so a caller can put it back later.
MainWindowUpdater SetMainWindowUpdater(MainWindowUpdater updater) {
  MainWindowUpdater previous = std::move(Updater());
  Updater() = std::move(updater);
  return previous;
}

// Call it once g_settings holds the new values, as the format index and folder count are read from
// there. The flag is cleared before the callback runs, so a further call does not load the images
// again.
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
  // The position in the format list, 2 for the third entry, or -1 if the stored format is not in
  // it.
  update.outputFormatIndex =
      found != formats.end() ? static_cast<int>(found - formats.begin()) : -1;
  update.outFoldersNumber = settings::g_settings.outFoldersNumber;
  if (Updater()) Updater()(update);
}

// Clears state that outlives a window: the pending icon reload, the main window callback and the
// replaceable choosers and question. The settings are not touched.
void ResetPreferencesWindowState() {
  g_iconReloadFlag = 0;
  SetMainWindowUpdater(nullptr);
  SetColourChooser(nullptr);
  SetFontChooser(nullptr);
  SetImageFileChooser(nullptr);
  SetResetQuestion(nullptr);
}

}  // namespace quarlin::desktop
