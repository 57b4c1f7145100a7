/*
 * Builds the main window and turns clicks, picks, drops and resizes into commands, job and
 * settings values, and widget positions. BuildMainWindow constructs and places the window, builds
 * the format catalogues, fills the format box and runs New last, because New reaches the window
 * through TheMainWindow and clears fields that must already exist. Menu entries and buttons are
 * actions that pass a command number to RunCommand; actions_ records them under that number, and
 * each rebuild deletes those of one owner before making new ones. Preference changes arrive
 * through the updater registered in the constructor and end in ApplyUpdate.
 */
#include "desktop/main_window.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

#include "desktop/input_output.h"
#include "desktop/preferences/preferences_window.h"
#include "desktop/session.h"
#include "desktop/window_placement.h"
#include "engine/job.h"
#include "resources/language.h"
#include "settings/formats.h"
#include "settings/identity.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::desktop {

namespace {

// Set by the constructor and cleared by the destructor; it does not own the window.
MainWindow* g_mainWindow = nullptr;

QString Text(std::string_view group, std::string_view key) {
  return QString::fromStdString(resources::LanguageText(group, key));
}

// clang-format off
// Fixed places inside the container at the narrowest width; `fromRight` rows move with the
// right edge, `grows` rows take the width that is left.
struct ControlPlace {
  // The three tables below share one row order: input file, output folder, output format.
  int x;          // from the left, or the distance of the left edge from the right edge
  int y;
  int width;      // for growing rows: the width the row leaves free on the right
  int height;
  bool fromRight;
  bool grows;
};
constexpr ControlPlace kLabelPlace[3]  = {{10,   5, 350, 15, false, false},
                                          {10,  45, 350, 15, false, false},
                                          {10,  85, 350, 15, false, false}};
// At the narrowest width of 510 a field is 510 - 160 = 350 wide and ends at x 360; its small
// button starts at 510 - 146 = 364 and ends at 388, and the Convert button starts at 400. The
// three numbers depend on each other, so widening one element means shifting the rest.
constexpr ControlPlace kFieldPlace[3]  = {{10,  20, 160, 22, false, true},
                                          {10,  60, 160, 22, false, true},
                                          {10, 100, 160, 22, false, true}};
constexpr ControlPlace kSmallPlace[3]  = {{146, 19,  24, 24, true,  false},
                                          {146, 59,  24, 24, true,  false},
                                          {146, 99,  24, 24, true,  false}};
constexpr ControlPlace kConvertPlace   =  {110, 20, 100, 100, true, false};
// clang-format on

// The commands of the one-button toolbars beside the three fields.
constexpr CommandId kSmallButtonCommands[3] = {
    CommandId::SelectInputFile, CommandId::SelectOutputFolder, CommandId::OutputFormatOptions};

// The clamp keeps a growing row from getting a negative width when the container is narrower than
// the space the row leaves free.
QRect PlaceFor(const ControlPlace& place, int width) {
  const int x = place.fromRight ? width - place.x : place.x;
  const int w = place.grows ? std::max(0, width - place.width) : place.width;
  return {x, place.y, w, place.height};
}

// A null image gives an empty icon, and one of the exact size is used unscaled to stay sharp.
// Other sizes keep their proportions, so a 32 by 16 image asked for at 16 becomes 16 by 8.
QIcon IconFrom(const QImage& image, int size) {
  if (image.isNull()) return {};
  if (image.width() == size && image.height() == size) return QIcon(QPixmap::fromImage(image));
  return QIcon(
      QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace

QIcon MenuIconOf(resources::IconSlot slot) { return IconFrom(resources::MenuIcon(slot), 16); }

// The size is read from the settings at the time of the call, so icons already handed out do not
// follow a later change; RebuildMainToolbar has to make them again.
QIcon ToolbarIconOf(resources::IconSlot slot) {
  return IconFrom(resources::ToolbarIcon(slot),
                  resources::ToolbarIconSize(settings::g_settings.uiSize));
}

MainWindow* TheMainWindow() { return g_mainWindow; }

// The order matters: RebuildMainToolbar needs mainToolbar_, ApplyListImages needs the button and
// boxes made by BuildControls, and the updater comes last because ApplyUpdate touches all of them.
MainWindow::MainWindow() {
  g_mainWindow = this;
  setWindowTitle(QString::fromStdString(settings::VersionedTitle() + " - FREEWARE"));
  setMinimumSize(kMinimumClientWidth, kClientHeight);
  setMaximumHeight(kClientHeight);
  setAcceptDrops(true);

  RebuildMenuBar();
  mainToolbar_ = new QToolBar(this);
  mainToolbar_->setObjectName("mainToolbar");
  mainToolbar_->setMovable(false);
  mainToolbar_->setFloatable(false);
  // Stops a right click on the toolbar from opening QMainWindow's own menu, which could hide it.
  mainToolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  mainToolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  addToolBar(Qt::TopToolBarArea, mainToolbar_);
  RebuildMainToolbar();

  statusField_ = new QLabel(statusBar());
  statusField_->setObjectName("statusField");
  statusBar()->addWidget(statusField_, 1);
  statusBar()->setSizeGripEnabled(true);

  BuildControls();
  ApplyListImages();
  // The callback holds a bare this pointer, so the destructor has to unregister it.
  SetMainWindowUpdater([this](const MainWindowUpdate& update) { ApplyUpdate(update); });
}

// If another window has been constructed since, the pointer and the updater belong to that one,
// and this window leaves both alone.
MainWindow::~MainWindow() {
  if (g_mainWindow != this) return;
  g_mainWindow = nullptr;
  SetMainWindowUpdater(nullptr);
}

// An iconReload of 1 remakes everything that shows a picture, 2 only the main toolbar, the one
// place where the icon size follows the settings; 0 leaves the pictures alone and queues no layout
// step.
void MainWindow::ApplyUpdate(const MainWindowUpdate& update) {
  if (update.iconReload == 1) {
    RebuildMenuBar();
    RebuildMainToolbar();
    RebuildSmallToolbars();
    ApplyListImages();
  } else if (update.iconReload == 2) {
    RebuildMainToolbar();
  }
  if (update.outputFormatIndex >= 0) {
    // The index refers to the format list and is searched for in the item data, so it need not
    // equal the position in the box. A negative index, or one without an item, keeps the current
    // selection.
    const int item = outputFormatBox_->findData(update.outputFormatIndex);
    if (item >= 0) outputFormatBox_->setCurrentIndex(item);
  }
  if (outputFolderBox_->count() != update.outFoldersNumber) FillOutputFolderBox();
  if (update.iconReload != 0) PostLayoutStep();
}

// Creates the controls as children of container_ without a layout manager; they get their places
// only from LayoutStep.
void MainWindow::BuildControls() {
  container_ = new QWidget(this);
  container_->setObjectName("container");
  setCentralWidget(container_);

  QLabel** labels[3] = {&inputLabel_, &folderLabel_, &formatLabel_};
  constexpr std::string_view kLabelKeys[3] = {"Input File", "Output Folder", "Output Format"};
  for (int row = 0; row < 3; ++row) {
    *labels[row] = new QLabel(Text("General", kLabelKeys[row]), container_);
    (*labels[row])->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

  inputField_ = new QLineEdit(container_);
  inputField_->setObjectName("inputField");
  // Drops anywhere on the window go to the window's own handling, the field's too.
  inputField_->setAcceptDrops(false);

  outputFolderBox_ = new QComboBox(container_);
  outputFolderBox_->setObjectName("outputFolderBox");
  outputFolderBox_->setEditable(false);
  // QComboBox emits activated only for a choice made by the user, so the setCurrentIndex(-1) in
  // New does not write an empty folder into the job.
  connect(outputFolderBox_, &QComboBox::activated, this, [this](int) {
    engine::g_job.outputFolder = outputFolderBox_->currentText().toStdString();
  });

  outputFormatBox_ = new QComboBox(container_);
  outputFormatBox_->setObjectName("outputFormatBox");
  outputFormatBox_->setEditable(false);
  // The item data is an index into the format list, which is fetched again at each pick; an index
  // outside it leaves the setting unchanged.
  connect(outputFormatBox_, &QComboBox::activated, this, [this](int) {
    const auto formats = settings::formats::OutputFormatList();
    const int index = outputFormatBox_->currentData().toInt();
    if (index >= 0 && static_cast<std::size_t>(index) < formats.size()) {
      settings::g_settings.outputFormat = std::string(formats[index]);
    }
  });

  convertButton_ = new QToolButton(container_);
  convertButton_->setObjectName("convertButton");
  convertButton_->setToolTip(Text("Menu", "Convert"));
  convertButton_->setIconSize(QSize(64, 64));
  connect(convertButton_, &QToolButton::clicked, this,
          [] { RunCommand(static_cast<int>(CommandId::Convert)); });

  // The buttons are made once and kept; RebuildSmallToolbars only exchanges their actions, so they
  // must exist before it runs.
  for (int row = 0; row < 3; ++row) {
    smallButtons_[row] = new QToolButton(container_);
    smallButtons_[row]->setAutoRaise(true);
    smallButtons_[row]->setIconSize(QSize(16, 16));
  }
  RebuildSmallToolbars();
}

// Makes one action for a command and records it in actions_. The owner must be the widget later
// passed to DeleteActionsOf, since the parent is what marks an action for deletion. One command
// can have several actions, for example a menu entry and a toolbar button.
QAction* MainWindow::NewCommandAction(QObject* owner, const Command& command, bool menuIcon) {
  auto* action = new QAction(Text("Menu", command.menuKey), owner);
  action->setToolTip(Text("Menu", command.menuKey));
  action->setIcon(menuIcon ? MenuIconOf(command.icon) : ToolbarIconOf(command.icon));
  action->setIconVisibleInMenu(true);
  // A command without an action in this build shows disabled.
  action->setEnabled(command.action != nullptr);
  const int number = static_cast<int>(command.id);
  // Captures the number by value, so the action does not depend on the Command reference after
  // this call.
  connect(action, &QAction::triggered, this, [number] { RunCommand(number); });
  actions_.emplace(number, action);
  return action;
}

// Deletes the objects as well as their records, so callers must drop other raw pointers to them,
// as RebuildMenuBar does with menuActions_.
void MainWindow::DeleteActionsOf(QObject* owner) {
  // Only the command actions made here: a toolbar keeps actions of its own among its children.
  for (auto it = actions_.begin(); it != actions_.end();) {
    if (it->second->parent() == owner) {
      delete it->second;
      // Erasing invalidates the iterator; the returned one continues with the next entry.
      it = actions_.erase(it);
    } else {
      ++it;
    }
  }
}

// Clears the lookup table before the actions it points to are deleted.
void MainWindow::RebuildMenuBar() {
  QMenuBar* bar = menuBar();
  menuActions_.clear();
  bar->clear();
  DeleteActionsOf(bar);
  // Clearing the bar removes its entries but not the QMenu objects, which stay children of the bar
  // and would pile up with each rebuild.
  for (QMenu* old : menus_) delete old;
  menus_.clear();
  for (const MenuLayout& layout : MenuBarLayout()) {
    QMenu* menu = bar->addMenu(Text("Menu", layout.titleKey));
    menus_.push_back(menu);
    for (const auto& entry : layout.entries) {
      if (!entry) {
        menu->addSeparator();
        continue;
      }
      const Command* command = FindCommand(static_cast<int>(*entry));
      // A layout entry whose number has no command is left out of the menu.
      if (command == nullptr) continue;
      QAction* action = NewCommandAction(bar, *command, true);
      if (!command->shortcut.empty()) {
        action->setShortcut(QKeySequence(QString::fromUtf8(
            command->shortcut.data(), static_cast<int>(command->shortcut.size()))));
        action->setShortcutContext(Qt::WindowShortcut);
      }
      menu->addAction(action);
      menuActions_[static_cast<int>(*entry)] = action;
    }
  }
}

void MainWindow::RebuildMainToolbar() {
  // Takes the old buttons and separators off the toolbar before the command actions behind them
  // are deleted.
  mainToolbar_->clear();
  DeleteActionsOf(mainToolbar_);
  const int size = resources::ToolbarIconSize(settings::g_settings.uiSize);
  mainToolbar_->setIconSize(QSize(size, size));
  for (const auto& entry : MainToolbarLayout()) {
    if (!entry) {
      mainToolbar_->addSeparator();
      continue;
    }
    if (const Command* command = FindCommand(static_cast<int>(*entry))) {
      mainToolbar_->addAction(NewCommandAction(mainToolbar_, *command, false));
    }
  }
}

// Gives each small button a fresh action; the icons, like kSmallButtonCommands, are listed from
// the top row down.
void MainWindow::RebuildSmallToolbars() {
  constexpr resources::IconSlot kIcons[3] = {
      resources::IconSlot::Add, resources::IconSlot::OutFolder, resources::IconSlot::OutFormat};
  for (int row = 0; row < 3; ++row) {
    QToolButton* button = smallButtons_[row];
    if (QAction* old = button->defaultAction()) button->removeAction(old);
    DeleteActionsOf(button);
    if (const Command* command = FindCommand(static_cast<int>(kSmallButtonCommands[row]))) {
      QAction* action = NewCommandAction(button, *command, true);
      // Replaces the command's own icon with the one for this row, before the button takes its
      // look from the action.
      action->setIcon(MenuIconOf(kIcons[row]));
      button->setDefaultAction(action);
    }
  }
}

// Replaces pictures on existing items only, without changing texts or selections; items added
// later need their icon set when they are added.
void MainWindow::ApplyListImages() {
  const QImage& convert = resources::ButtonImage(resources::ButtonSlot::Convert);
  convertButton_->setIcon(convert.isNull() ? QIcon() : QIcon(QPixmap::fromImage(convert)));
  const QIcon folder = MenuIconOf(resources::IconSlot::FavFolder);
  for (int i = 0; i < outputFolderBox_->count(); ++i) outputFolderBox_->setItemIcon(i, folder);
  const QIcon format = MenuIconOf(resources::IconSlot::New);
  for (int i = 0; i < outputFormatBox_->count(); ++i) outputFormatBox_->setItemIcon(i, format);
}

// Each item shows the name in upper case with its description in brackets, so "tif" begins as "TIF
// (", and carries its list index as data for the activated handler and ApplyUpdate. Without an
// exact match for the configured format the first item is selected.
void MainWindow::FillOutputFormatBox() {
  outputFormatBox_->clear();
  const auto formats = settings::formats::OutputFormatList();
  const QIcon icon = MenuIconOf(resources::IconSlot::New);
  int selected = 0;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const auto record = settings::formats::LookupOutputFormat(formats[i]);
    const std::string item =
        util::ToUpperAscii(formats[i]) + " (" + std::string(record.description) + ")";
    outputFormatBox_->addItem(icon, QString::fromStdString(item), static_cast<int>(i));
    if (formats[i] == settings::g_settings.outputFormat) selected = static_cast<int>(i);
  }
  if (outputFormatBox_->count() > 0) outputFormatBox_->setCurrentIndex(selected);
}

QAction* MainWindow::MenuAction(CommandId id) const {
  const auto it = menuActions_.find(static_cast<int>(id));
  return it == menuActions_.end() ? nullptr : it->second;
}

// A multimap keeps equal keys in insertion order, so actions remade by a rebuild move behind those
// of the same command that were left in place.
QList<QAction*> MainWindow::CommandActions(CommandId id) const {
  QList<QAction*> found;
  const auto [first, last] = actions_.equal_range(static_cast<int>(id));
  for (auto it = first; it != last; ++it) found.append(it->second);
  return found;
}

void MainWindow::SetStatusText(const std::string& text) {
  statusField_->setText(QString::fromStdString(text));
}

std::string MainWindow::StatusText() const { return statusField_->text().toStdString(); }

// Clears the flag first, so a later PostLayoutStep can queue again. A resize calls this directly;
// a step still queued then merely repeats the same placement.
void MainWindow::LayoutStep() {
  layoutPosted_ = false;
  const int width = container_->width();
  QLabel* labels[3] = {inputLabel_, folderLabel_, formatLabel_};
  QWidget* fields[3] = {inputField_, outputFolderBox_, outputFormatBox_};
  for (int row = 0; row < 3; ++row) {
    labels[row]->setGeometry(PlaceFor(kLabelPlace[row], width));
    fields[row]->setGeometry(PlaceFor(kFieldPlace[row], width));
    smallButtons_[row]->setGeometry(PlaceFor(kSmallPlace[row], width));
  }
  convertButton_->setGeometry(PlaceFor(kConvertPlace, width));
  update();
}

// Requests made before the event loop runs again collapse into one step. Passing this as the
// timer's context drops the step if the window is destroyed first.
void MainWindow::PostLayoutStep() {
  if (layoutPosted_) return;
  layoutPosted_ = true;
  QTimer::singleShot(0, this, [this] { LayoutStep(); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutStep();
}

// An empty list, as from a drop without local files, changes nothing.
void MainWindow::TakeDroppedPaths(const QStringList& paths) {
  if (paths.isEmpty()) return;
  AcceptInputFile(paths.front().toStdString());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Other URLs are skipped before the first path is chosen, so a web link followed by a file
    // still yields the file.
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  TakeDroppedPaths(paths);
  event->acceptProposedAction();
}

MainWindow* BuildMainWindow() {
  auto* window = new MainWindow();
  // Closing only hides the window; the object lives until it is deleted explicitly.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  const auto& s = settings::g_settings;
  const QRect placement = FitPlacement(s.windowX, s.windowY, s.windowWidth, kClientHeight,
                                       ScreensArea(), QSize(kMinimumClientWidth, kClientHeight));
  window->resize(placement.size());
  window->move(placement.topLeft());
  settings::formats::BuildFormatCatalogues();
  // Set after the normal size and position, so that leaving the maximised state has a geometry to
  // return to.
  if (s.isMaximized == 1) window->setWindowState(window->windowState() | Qt::WindowMaximized);
  // FillOutputFolderBox does nothing for an empty list, so the box gets one blank item here.
  if (s.recentOutFolders.empty()) window->OutputFolderBox()->addItem(QString());
  window->FillOutputFormatBox();
  New();
  return window;
}

// Does nothing before a window exists. The folder box is refilled first and deselected afterwards,
// because filling it selects a folder.
void New() {
  MainWindow* window = TheMainWindow();
  if (window == nullptr) return;
  FillOutputFolderBox();
  engine::ResetJob();
  ResetSession();
  window->InputField()->clear();
  // Leaves the box without text, which is what lets the next accepted input file supply its own
  // folder as the output folder.
  window->OutputFolderBox()->setCurrentIndex(-1);
  window->SetStatusText(resources::LanguageText("General", "Ready"));
  window->InputField()->setFocus();
}

}  // namespace quarlin::desktop
