#pragma once
// The main window: menus, the main toolbar, the input field, the output-folder and
// output-format boxes, the big Convert button and the status bar. There is one main window
// per process; the functions below work on it.

#include <QMainWindow>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include "desktop/commands.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;

namespace quarlin::desktop {

struct MainWindowUpdate;

// Client sizes the window keeps: only the width can change.
inline constexpr int kMinimumClientWidth = 510;
inline constexpr int kClientHeight = 260;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow();
  ~MainWindow() override;

  QLineEdit* InputField() const { return inputField_; }
  QComboBox* OutputFolderBox() const { return outputFolderBox_; }
  QComboBox* OutputFormatBox() const { return outputFormatBox_; }
  QToolButton* ConvertButton() const { return convertButton_; }
  QToolBar* MainToolbar() const { return mainToolbar_; }
  // The one-button toolbars beside the fields, top to bottom.
  QToolButton* SmallButton(int row) const { return smallButtons_[row]; }
  // The menu entry of a command; nullptr for one without a menu entry.
  QAction* MenuAction(CommandId id) const;
  // Every action that sends `id` (menu entry, toolbar buttons).
  QList<QAction*> CommandActions(CommandId id) const;

  // Places the fields and buttons for the current width.
  void LayoutStep();
  // Queues one layout step, as a size change does.
  void PostLayoutStep();

  // Rebuilt after a theme or icon-size change.
  void RebuildMenuBar();
  void RebuildMainToolbar();
  void RebuildSmallToolbars();
  // Convert button picture and the icons of the folder and format box items.
  void ApplyListImages();

  void FillOutputFormatBox();
  void SetStatusText(const std::string& text);
  std::string StatusText() const;

  // Brings the window up to date after the preferences window's OK or Defaults.
  void ApplyUpdate(const MainWindowUpdate& update);

  // Takes a dropped list: only the first path counts.
  void TakeDroppedPaths(const QStringList& paths);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  QAction* NewCommandAction(QObject* owner, const Command& command, bool menuIcon);
  // Deletes the command actions owned by `owner`.
  void DeleteActionsOf(QObject* owner);

  QWidget* container_ = nullptr;
  QLabel* inputLabel_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QLabel* formatLabel_ = nullptr;
  QLineEdit* inputField_ = nullptr;
  QComboBox* outputFolderBox_ = nullptr;
  QComboBox* outputFormatBox_ = nullptr;
  QToolButton* convertButton_ = nullptr;
  QToolBar* mainToolbar_ = nullptr;
  QToolButton* smallButtons_[3] = {nullptr, nullptr, nullptr};
  QLabel* statusField_ = nullptr;
  std::multimap<int, QAction*> actions_;  // command number -> its actions
  std::map<int, QAction*> menuActions_;   // command number -> its menu entry
  std::vector<QMenu*> menus_;             // the menus of the menu bar
  bool layoutPosted_ = false;
};

// The main window of this process, or nullptr before BuildMainWindow and after it is gone.
MainWindow* TheMainWindow();

// Creates the main window hidden at the configured place and size, maximised when it was
// closed so, with its boxes filled and New run. The caller shows it.
MainWindow* BuildMainWindow();

// Resets the job and the window for a new conversion.
void New();

// Menu and toolbar pictures from the image slots.
QIcon MenuIconOf(resources::IconSlot slot);
QIcon ToolbarIconOf(resources::IconSlot slot);

}  // namespace quarlin::desktop
