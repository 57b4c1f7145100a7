// The main window: title, menus, toolbar, shortcuts, layout rule, drops and New.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "desktop/commands.h"
#include "desktop/preferences/preferences_window.h"
#include "desktop/preferences/window.h"
#include "desktop/window_fixture.h"
#include "engine/job.h"
#include "resources/language.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace quarlin::test {
namespace {

using desktop::CommandId;

// Flattens a menu into its texts with "-" for a separator, so that one vector comparison checks
// the entries, their order and their grouping.
std::vector<std::string> MenuTexts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (const QAction* action : menu.actions()) {
    texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  }
  return texts;
}

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, TitleSizeBoundsAndStatusAfterStart) {
  EXPECT_EQ(window->windowTitle().toStdString(), "Quarlin 3.2 - FREEWARE");
  // The least height and the greatest height are both 260, which leaves the width as the only
  // thing that can change.
  EXPECT_EQ(window->minimumSize(), QSize(510, 260));
  EXPECT_EQ(window->maximumHeight(), 260);
  EXPECT_EQ(window->StatusText(), "Ready");
  EXPECT_TRUE(window->InputField()->text().isEmpty());
  EXPECT_TRUE(window->acceptDrops());
}

TEST_F(MainWindowTest, MenusHoldTheirEntriesInOrder) {
  const QList<QAction*> menus = window->menuBar()->actions();
  // The entries 0 to 2 are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[0]->text().toStdString(), "File");
  EXPECT_EQ(menus[1]->text().toStdString(), "Converter");
  EXPECT_EQ(menus[2]->text().toStdString(), "Help");
  EXPECT_EQ(MenuTexts(*menus[0]->menu()),
            (std::vector<std::string>{"New", "-", "Add Input File...", "Add Input Folder...",
                                      "Select Output Folder...", "-", "Exit"}));
  EXPECT_EQ(MenuTexts(*menus[1]->menu()),
            (std::vector<std::string>{"Convert", "Preview...", "-", "Find a File Converter...", "-",
                                      "Preferences..."}));
  EXPECT_EQ(MenuTexts(*menus[2]->menu()),
            (std::vector<std::string>{"User Manual...", "-", "Send Feedback",
                                      "Visit the Program's Homepage", "Check For a New Version",
                                      "-", "About..."}));
  for (QAction* menu : menus) {
    for (const QAction* entry : menu->menu()->actions()) {
      if (!entry->isSeparator()) {
        EXPECT_FALSE(entry->icon().isNull()) << entry->text().toStdString();
      }
    }
  }
}

TEST_F(MainWindowTest, ShortcutsBelongToTheirCommands) {
  const struct {
    CommandId id;
    const char* keys;
  } rows[] = {{CommandId::New, "Ctrl+N"},
              {CommandId::Exit, "Alt+X"},
              {CommandId::Convert, "F5"},
              {CommandId::Preview, "F6"},
              {CommandId::Manual, "F1"}};
  for (const auto& row : rows) {
    QAction* action = window->MenuAction(row.id);
    // A missing action ends the test before the next line would follow a null pointer.
    ASSERT_NE(action, nullptr) << row.keys;
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(row.keys))) << row.keys;
  }
  EXPECT_TRUE(window->MenuAction(CommandId::About)->shortcut().isEmpty());
}

TEST_F(MainWindowTest, MainToolbarFollowsTheIconSizeSetting) {
  QToolBar* bar = window->MainToolbar();
  EXPECT_EQ(bar->iconSize(), QSize(32, 32));
  std::vector<std::string> tips;
  for (const QAction* action : bar->actions()) {
    tips.push_back(action->isSeparator() ? "-" : action->toolTip().toStdString());
    if (!action->isSeparator()) {
      EXPECT_FALSE(action->icon().isNull());
    }
  }
  EXPECT_EQ(tips, (std::vector<std::string>{
                      "New", "Add Input File...", "Add Input Folder...", "Select Output Folder...",
                      "-", "Preferences...", "-", "Convert", "Preview...", "-", "User Manual...",
                      "Send Feedback", "Visit the Program's Homepage", "Check For a New Version"}));
  // The setting is an index and not a number of pixels: 4 stands for 64 here, and 3 gives 48 in
  // the test of the preferences changes.
  settings::g_settings.uiSize = 4;
  window->RebuildMainToolbar();
  EXPECT_EQ(bar->iconSize(), QSize(64, 64));
  // A rebuild has to replace the 14 entries, separators included; appending to them would give 28.
  EXPECT_EQ(bar->actions().size(), static_cast<int>(tips.size()));
  // An index beyond the known sizes falls back to 16 pixels.
  settings::g_settings.uiSize = 9;
  window->RebuildMainToolbar();
  EXPECT_EQ(bar->iconSize(), QSize(16, 16));
}

TEST_F(MainWindowTest, RebuildingAfterAThemeChangeKeepsEveryCommand) {
  // The second round works on bars that were already rebuilt once, so leftovers or dangling
  // actions of the first round get a chance to show.
  for (int round = 0; round < 2; ++round) {
    window->RebuildMenuBar();
    window->RebuildMainToolbar();
    window->RebuildSmallToolbars();
    window->ApplyListImages();
  }
  // The bars' own actions survive a rebuild: showing the window again uses them.
  window->hide();
  window->show();
  QCoreApplication::processEvents();
  // The exact counts catch both kinds of mistake: an entry lost in a rebuild and an entry added
  // twice.
  EXPECT_EQ(window->menuBar()->actions().size(), 3);
  EXPECT_EQ(window->CommandActions(CommandId::Convert).size(), 2);          // menu, toolbar
  EXPECT_EQ(window->CommandActions(CommandId::SelectInputFile).size(), 3);  // and small button
  EXPECT_EQ(window->CommandActions(CommandId::OutputFormatOptions).size(), 1);
  EXPECT_NE(window->MenuAction(CommandId::Exit), nullptr);
  EXPECT_NE(window->SmallButton(0)->defaultAction(), nullptr);
}

TEST_F(MainWindowTest, EveryCommandIsAvailable) {
  for (const desktop::Command& command : desktop::CommandTable()) {
    for (QAction* action : window->CommandActions(command.id)) {
      EXPECT_TRUE(action->isEnabled()) << command.menuKey;
    }
  }
  // Numbers without an entry are ignored.
  desktop::RunCommand(99);
  // Nothing is compared after these two calls; the test passes when both return.
  desktop::RunCommand(-1);
}

TEST_F(MainWindowTest, PreferencesChangesReachTheWindow) {
  // The update carries flags and numbers only. The icon size and the folder history are read from
  // the global settings, so these must be set before ApplyUpdate.
  settings::g_settings.uiSize = 3;
  settings::g_settings.outFoldersNumber = 2;
  settings::g_settings.recentOutFolders = "/a/\t/b/\t/c/";
  desktop::MainWindowUpdate update;
  update.iconReload = 2;
  update.outputFormatIndex = 0;
  update.outFoldersNumber = 2;
  window->ApplyUpdate(update);
  EXPECT_EQ(window->MainToolbar()->iconSize(), QSize(48, 48));
  // Three folders are in the history, but the limit of 2 keeps the third out of the box.
  EXPECT_EQ(window->OutputFolderBox()->count(), 2);
  EXPECT_EQ(window->OutputFormatBox()->currentIndex(), 0);
  // The preferences send 2 when just the icon size changed and 1 when the theme changed.
  update.iconReload = 1;
  window->ApplyUpdate(update);
  EXPECT_EQ(window->menuBar()->actions().size(), 3);
  EXPECT_FALSE(window->ConvertButton()->icon().isNull());
}

TEST_F(MainWindowTest, PreferencesOpenModalOnTheirPage) {
  const struct {
    CommandId id;
    int page;
  } rows[] = {{CommandId::Preferences, 0}, {CommandId::OutputFormatOptions, 3}};
  for (const auto& row : rows) {
    bool opened = false;
    bool mainDisabled = false;
    int page = -1;
    // RunCommand does not return while the modal window is open, so the checks are queued first
    // and run inside that window's event loop. They store what they see in local variables and
    // close the dialog, which lets RunCommand return.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      opened = dialog != nullptr && dialog != window.get();
      // The cast gives null for no dialog or one of another class, and the page then stays at -1,
      // which matches no row.
      if (auto* preferences = qobject_cast<desktop::PreferencesWindow*>(dialog)) {
        page = preferences->CurrentPage();
      }
      mainDisabled = !window->isEnabled();
      if (dialog != nullptr) dialog->close();
    });
    desktop::RunCommand(static_cast<int>(row.id));
    EXPECT_TRUE(opened);
    EXPECT_EQ(page, row.page);
    EXPECT_TRUE(mainDisabled);
    // Closing the dialog has to give the main window back to the user.
    EXPECT_TRUE(window->isEnabled());
  }
}

TEST_F(MainWindowTest, SmallButtonsSendTheirCommands) {
  const std::string tips[3] = {"Add Input File...", "Select Output Folder...", "Options..."};
  for (int row = 0; row < 3; ++row) {
    QToolButton* button = window->SmallButton(row);
    EXPECT_EQ(button->toolTip().toStdString(), tips[row]);
    EXPECT_FALSE(button->icon().isNull());
  }
  TempDir dir;
  WriteFile(dir / "pick.tif", "II*\0");
  // The path that the click on the first small button is expected to bring into the input field.
  g_captured.pickedFile = dir / "pick.tif";
  QTest::mouseClick(window->SmallButton(0), Qt::LeftButton);
  EXPECT_EQ(window->InputField()->text().toStdString(), dir / "pick.tif");
  EXPECT_FALSE(window->ConvertButton()->icon().isNull());
}

TEST_F(MainWindowTest, OnlyTheWidthChanges) {
  const struct { int width; } widths[] = {{510}, {800}, {1200}};
  for (const auto& row : widths) {
    // The height of 400 is asked for on purpose: the window must take the new width and stay 260
    // high.
    window->resize(row.width, 400);
    QCoreApplication::processEvents();
    // The expected places are worked out from the right edge. With w = 510 a field reaches from 10
    // to 360, its small button from 364 to 388, and the Convert button from 400 to 500, which
    // leaves a margin of 10.
    const int w = window->centralWidget()->width();
    EXPECT_EQ(window->height(), 260) << row.width;
    EXPECT_EQ(window->width(), row.width);
    for (QWidget* field : {static_cast<QWidget*>(window->InputField()),
                           static_cast<QWidget*>(window->OutputFolderBox()),
                           static_cast<QWidget*>(window->OutputFormatBox())}) {
      EXPECT_EQ(field->x(), 10);
      EXPECT_EQ(field->width(), w - 160) << row.width;
    }
    for (int i = 0; i < 3; ++i) {
      // The three rows are 40 pixels apart, so the buttons start at 19, 59 and 119 - 20 = 99.
      EXPECT_EQ(window->SmallButton(i)->geometry(), QRect(w - 146, 19 + 40 * i, 24, 24));
    }
    EXPECT_EQ(window->ConvertButton()->geometry(), QRect(w - 110, 20, 100, 100));
  }
  // A size below the minimum in both directions is raised to the minimum.
  window->resize(300, 100);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(510, 260));
}

TEST_F(MainWindowTest, ControlsDoNotOverlap) {
  QWidget* parts[] = {window->InputField(),   window->OutputFolderBox(), window->OutputFormatBox(),
                      window->SmallButton(0), window->SmallButton(1),    window->SmallButton(2),
                      window->ConvertButton()};
  // Each part must lie inside the central widget and keep clear of the six others. The pairs are
  // compared by address, so a part is not held against itself.
  for (QWidget* a : parts) {
    EXPECT_TRUE(window->centralWidget()->rect().contains(a->geometry()))
        << a->objectName().toStdString();
    for (QWidget* b : parts) {
      if (a != b) {
        EXPECT_FALSE(a->geometry().intersects(b->geometry()));
      }
    }
  }
  for (const QLabel* label : window->centralWidget()->findChildren<QLabel*>()) {
    // A label narrower than its size hint would cut off its text.
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    EXPECT_GE(label->height(), label->fontMetrics().height()) << label->text().toStdString();
  }
}

// Plays a drag of local files by sending the enter event and then the drop event straight to the
// widget. sendEvent runs the handlers before it returns, so the mime data can live on the stack. A
// refused enter event fails the test and returns from this helper without a drop, but the calling
// test goes on.
void Drop(QWidget& target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
}

TEST_F(MainWindowTest, ADropOfThreeFilesTakesOnlyTheFirst) {
  TempDir dir;
  for (const char* name : {"one.tif", "two.tif", "three.tiff"}) WriteFile(dir / name, "II*\0");
  Drop(*window, {QString::fromStdString(dir / "one.tif"), QString::fromStdString(dir / "two.tif"),
                 QString::fromStdString(dir / "three.tiff")});
  EXPECT_EQ(window->InputField()->text().toStdString(), dir / "one.tif");
  // The size is asserted first because begin() of an empty container must not be followed.
  ASSERT_EQ(engine::g_job.inputs.size(), 1U);
  EXPECT_EQ(engine::g_job.inputs.begin()->first, dir / "one.tif");
  // Taking an input file also proposes its own folder for the output, written with a slash at the
  // end.
  EXPECT_EQ(window->OutputFolderBox()->currentText().toStdString(), dir.path().string() + "/");
}

TEST_F(MainWindowTest, ADropOfAnotherKindLeavesTheFieldAlone) {
  TempDir dir;
  WriteFile(dir / "keep.tif", "II*\0");
  WriteFile(dir / "photo.png", "PNG");
  // The first drop gives the field a value, so that the refused second drop has something to leave
  // alone.
  Drop(*window, {QString::fromStdString(dir / "keep.tif")});
  Drop(*window,
       {QString::fromStdString(dir / "photo.png"), QString::fromStdString(dir / "keep.tif")});
  EXPECT_EQ(window->InputField()->text().toStdString(), dir / "keep.tif");
}

TEST_F(MainWindowTest, NewClearsTheFormAndKeepsTheFolders) {
  TempDir dir;
  WriteFile(dir / "a.tif", "II*\0");
  // Goes through the same entry point as a real choice, which fills the job, the field and the
  // folder history that New has to sort out.
  ASSERT_TRUE(desktop::AcceptInputFile(dir / "a.tif"));
  window->SetStatusText("busy");
  desktop::RunCommand(static_cast<int>(CommandId::New));
  EXPECT_TRUE(window->InputField()->text().isEmpty());
  EXPECT_TRUE(engine::g_job.inputs.empty());
  EXPECT_TRUE(engine::g_job.outputFolder.empty());
  // Nothing is selected any more, yet the folder remains as an item: New ends the choice and keeps
  // the history.
  EXPECT_EQ(window->OutputFolderBox()->currentIndex(), -1);
  EXPECT_EQ(window->OutputFolderBox()->count(), 1);
  EXPECT_EQ(window->OutputFolderBox()->itemText(0).toStdString(), dir.path().string() + "/");
  EXPECT_EQ(window->StatusText(), "Ready");
}

TEST_F(MainWindowTest, AnEmptyFolderHistoryGivesOneEmptyItem) {
  EXPECT_EQ(window->OutputFolderBox()->count(), 1);
  EXPECT_TRUE(window->OutputFolderBox()->itemText(0).isEmpty());
  settings::g_settings.recentOutFolders = "/a/\t/b/";
  // The history was changed in the settings alone; a new window reads it while filling its box.
  RebuildWindow();
  EXPECT_EQ(window->OutputFolderBox()->count(), 2);
  EXPECT_EQ(window->OutputFolderBox()->currentIndex(), -1);
}

TEST_F(MainWindowTest, OutputFormatBoxOffersTheOutputFormats) {
  QComboBox* box = window->OutputFormatBox();
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->itemText(0).toStdString(), "JPG (JPEG File Format)");
  EXPECT_EQ(box->itemData(0).toInt(), 0);
  EXPECT_FALSE(box->itemIcon(0).isNull());
  settings::g_settings.outputFormat = "bmp";
  // The signal is raised by hand, since Qt sends it for a choice by the user and not for
  // setCurrentIndex. The "bmp" set before makes the written "jpg" visible.
  box->activated(0);
  EXPECT_EQ(settings::g_settings.outputFormat, "jpg");
}

TEST_F(MainWindowTest, ExitClosesTheWindow) {
  ASSERT_TRUE(window->isVisible());
  desktop::RunCommand(static_cast<int>(CommandId::Exit));
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, HelpTargets) {
  // With a start position of 0, rfind can match at the very beginning only, so this is a test for
  // a prefix.
  EXPECT_EQ(desktop::FeedbackLink().rfind("mailto:", 0), 0U);
  // The subject is part of a link, so its blanks have to be written as %20.
  EXPECT_NE(desktop::FeedbackLink().find("?subject=Quarlin%203.2%20Feedback"), std::string::npos);
  EXPECT_NE(desktop::ManualPath().find("pexmoor.html"), std::string::npos);
}

}  // namespace
}  // namespace quarlin::test
