// Choosing the input file and the output folder: accepted paths, the recent-folder rules and
// the two dialogs.

#include <QComboBox>
#include <QLineEdit>

#include <unistd.h>

#include "desktop/desktop_start.h"
#include "desktop/session.h"
#include "desktop/window_fixture.h"
#include "engine/job.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace quarlin::test {
namespace {

using InputOutputTest = WindowTest;

// Accepting a file fills three places at once: the input field, the job's output folder and the
// recent-folder history. The upper-case .TIF shows that the extension is matched without regard to
// case.
TEST_F(InputOutputTest, AcceptedFileFillsTheFieldAndAnEmptyFolderBox) {
  TempDir dir;
  WriteFile(dir / "a.TIF", "II*\0");
  ASSERT_TRUE(desktop::AcceptInputFile(dir / "a.TIF"));
  // The temporary path has no trailing slash, while output folders are kept with one, so it is
  // added before comparing.
  const std::string folder = dir.path().string() + "/";
  EXPECT_EQ(window->InputField()->text().toStdString(), dir / "a.TIF");
  EXPECT_EQ(engine::g_job.outputFolder, folder);
  EXPECT_EQ(desktop::RecentOutputFolder(0), folder);
  EXPECT_EQ(window->OutputFolderBox()->currentText().toStdString(), folder);

  // A file from another folder leaves a box that shows a folder as it is.
  TempDir other;
  WriteFile(other / "b.tiff", "II*\0");
  ASSERT_TRUE(desktop::AcceptInputFile(other / "b.tiff"));
  EXPECT_EQ(window->InputField()->text().toStdString(), other / "b.tiff");
  EXPECT_EQ(window->OutputFolderBox()->currentText().toStdString(), folder);
  // The history holds the first folder alone, without a tab, so accepting the second file added no
  // entry for its folder.
  EXPECT_EQ(settings::g_settings.recentOutFolders, folder);
}

TEST_F(InputOutputTest, AFileOpenedWithTheProgramFillsTheField) {
  TempDir dir;
  WriteFile(dir / "scan.tif", "II*\0");
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the checks; later tests would otherwise run inside this temporary folder.
  const std::string previous = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  // argv holds writable char pointers, so the arguments live in named strings that must outlast
  // the arrays below. As in main, each array ends in a null pointer that the count leaves out.
  std::string program = "quarlin", relative = "scan.tif", option = "-x";
  char* opened[] = {program.data(), relative.data(), nullptr};
  char* flagged[] = {program.data(), option.data(), nullptr};
  char* bare[] = {program.data(), nullptr};
  // An argument that starts with a dash and a command line with the program name alone are both
  // refused, and the field stays empty.
  EXPECT_FALSE(desktop::TakeOpenedFile(2, flagged));
  EXPECT_FALSE(desktop::TakeOpenedFile(1, bare));
  EXPECT_TRUE(window->InputField()->text().isEmpty());
  EXPECT_TRUE(desktop::TakeOpenedFile(2, opened));
  ASSERT_EQ(::chdir(previous.c_str()), 0);
  // Made absolute, so the run writes next to the file wherever the window was started.
  EXPECT_EQ(window->InputField()->text().toStdString(), dir / "scan.tif");
  EXPECT_EQ(engine::g_job.outputFolder, dir.path().string() + "/");
}

TEST_F(InputOutputTest, RejectedPathsChangeNothing) {
  TempDir dir;
  WriteFile(dir / "empty.tif", "");
  WriteFile(dir / "photo.png", "PNG");
  WriteFile(dir / "photo. final", "x");
  // Text already in the field makes an overwrite or a clearing by a rejected path visible.
  window->InputField()->setText("typed");
  // The four cases are a file of zero bytes, an extension that is not accepted, a name whose last
  // dot is followed by a space and a word, and an empty path.
  for (const std::string& path :
       {dir / "empty.tif", dir / "photo.png", dir / "photo. final", std::string()}) {
    EXPECT_FALSE(desktop::AcceptInputFile(path)) << path;
    EXPECT_EQ(window->InputField()->text().toStdString(), "typed");
    EXPECT_TRUE(engine::g_job.inputs.empty());
    EXPECT_TRUE(settings::g_settings.recentOutFolders.empty());
  }
  // A missing file of an accepted kind passes the add and fails in the run.
  EXPECT_TRUE(desktop::AcceptInputFile(dir / "missing.tif"));
}

// Each row gives the history before, the limit on its length, the folder to remember and the
// history after. Entries are separated by tabs, newest first. Row one matches without regard to
// case and keeps the new spelling; row three drops /a/ because the limit is 2; row four skips a
// blank entry and trims spaces; row five cuts three entries down to one.
TEST_F(InputOutputTest, RememberOutputFolderRules) {
  const struct {
    const char* before;
    int number;
    const char* folder;
    const char* after;
  } rows[] = {
      {"C:/OUT/\tD:/x/", 5, "c:/out/", "c:/out/\tD:/x/"},
      {"", 5, "/a/", "/a/"},
      {"/b/\t/a/", 2, "/c/", "/c/\t/b/"},
      {"/b/\t\t /a/ ", 5, "/c/", "/c/\t/b/\t/a/"},
      {"/a/\t/b/\t/c/", 1, "/b/", "/b/"},
  };
  for (const auto& row : rows) {
    // History and limit are both set again for each row, so no row depends on the result of the
    // one before.
    settings::g_settings.recentOutFolders = row.before;
    settings::g_settings.outFoldersNumber = static_cast<std::int8_t>(row.number);
    EXPECT_TRUE(desktop::RememberOutputFolder(row.folder));
    EXPECT_EQ(settings::g_settings.recentOutFolders, row.after)
        << row.before << " + " << row.folder;
  }
  settings::g_settings.recentOutFolders = "/a/";
  // An empty folder is refused with false and must not push out or reorder the entry that is
  // there.
  EXPECT_FALSE(desktop::RememberOutputFolder(""));
  EXPECT_EQ(settings::g_settings.recentOutFolders, "/a/");
}

TEST_F(InputOutputTest, ThreeFoldersInTurnKeepTheNewestTwo) {
  settings::g_settings.outFoldersNumber = 2;
  // With a limit of 2 the history goes from /one/ to /two/, /one/ and then to /three/, /two/, so
  // the oldest falls off the end.
  for (const char* folder : {"/one/", "/two/", "/three/"}) desktop::RememberOutputFolder(folder);
  EXPECT_EQ(settings::g_settings.recentOutFolders, "/three/\t/two/");
  // The box lists the history in order but selects the job's folder, here the second entry.
  engine::g_job.outputFolder = "/two/";
  desktop::FillOutputFolderBox();
  QComboBox* box = window->OutputFolderBox();
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->currentText().toStdString(), "/two/");
  EXPECT_FALSE(box->itemIcon(0).isNull());
  // A job folder that is not in the history selects the newest entry, index 0, instead.
  engine::g_job.outputFolder = "/elsewhere/";
  desktop::FillOutputFolderBox();
  EXPECT_EQ(box->currentIndex(), 0);
}

TEST_F(InputOutputTest, AnEmptyHistoryLeavesTheBoxAsItIs) {
  QComboBox* box = window->OutputFolderBox();
  box->addItem("kept");
  // Counted after the addition, so the check holds whatever the box contained beforehand.
  const int count = box->count();
  desktop::FillOutputFolderBox();
  EXPECT_EQ(box->count(), count);
}

TEST_F(InputOutputTest, OpenFileFilterListsTheInputExtensions) {
  const auto filter = desktop::InputFileFilter();
  ASSERT_EQ(filter.size(), 3U);
  EXPECT_EQ(filter[0].label, "All Supported Files");
  // The combined entry lists *.tiff first and the TIFF entry lists *.tif first; the order is part
  // of what is checked.
  EXPECT_EQ(filter[0].patterns, (std::vector<std::string>{"*.tiff", "*.tif"}));
  EXPECT_EQ(filter[1].patterns, (std::vector<std::string>{"*.tif", "*.tiff"}));
  EXPECT_FALSE(filter[1].label.empty());
  EXPECT_EQ(filter[2].label, "All Files");
  // rfind with position 0 tests for a prefix only. Two semicolons separate the entries in a Qt
  // filter string.
  EXPECT_EQ(desktop::InputFileFilterText().rfind("All Supported Files (*.tiff *.tif);;", 0), 0U);
}

TEST_F(InputOutputTest, OpenFileDialogPicksOrCancels) {
  TempDir dir;
  WriteFile(dir / "pick.tif", "II*\0");
  // The remembered path is what the dialog is opened with, and a successful pick clears it.
  desktop::g_session.rememberedInputPath = dir / "earlier.tif";
  g_captured.pickedFile = dir / "pick.tif";
  EXPECT_TRUE(desktop::SelectInputFile());
  EXPECT_EQ(g_captured.filePreset, dir / "earlier.tif");
  EXPECT_EQ(g_captured.fileFilter, desktop::InputFileFilterText());
  EXPECT_EQ(window->InputField()->text().toStdString(), dir / "pick.tif");
  EXPECT_TRUE(desktop::g_session.rememberedInputPath.empty());

  // An empty pick stands for a cancelled dialog. The zero-byte file further down is picked but
  // then refused, and in both cases the field keeps the earlier file.
  g_captured.pickedFile.clear();
  EXPECT_FALSE(desktop::SelectInputFile());
  EXPECT_EQ(window->InputField()->text().toStdString(), dir / "pick.tif");
  WriteFile(dir / "zero.tif", "");
  g_captured.pickedFile = dir / "zero.tif";
  EXPECT_FALSE(desktop::SelectInputFile());
  EXPECT_EQ(window->InputField()->text().toStdString(), dir / "pick.tif");
}

TEST_F(InputOutputTest, FolderDialogTakesOnlyExistingFolders) {
  TempDir dir;
  const std::string folder = dir.path().string();
  // The dialog hands back the folder without a trailing slash; the job, the history and the box
  // must all show it with one.
  g_captured.pickedFolder = folder;
  desktop::SelectOutputFolder();
  EXPECT_EQ(engine::g_job.outputFolder, folder + "/");
  EXPECT_EQ(desktop::RecentOutputFolder(0), folder + "/");
  EXPECT_EQ(window->OutputFolderBox()->currentText().toStdString(), folder + "/");

  // The next dialog starts in the folder the box shows.
  const std::string history = settings::g_settings.recentOutFolders;
  // The three choices are a cancelled dialog, a folder that does not exist and a path that is a
  // regular file. None may alter the history or the job.
  for (const std::string& chosen : {std::string(), dir / "missing", dir / "file.tif"}) {
    if (chosen == dir / "file.tif") WriteFile(chosen, "II*\0");
    g_captured.pickedFolder = chosen;
    desktop::SelectOutputFolder();
    EXPECT_EQ(g_captured.folderPreset, folder + "/");
    EXPECT_EQ(settings::g_settings.recentOutFolders, history) << chosen;
    EXPECT_EQ(engine::g_job.outputFolder, folder + "/");
  }
}

}  // namespace
}  // namespace quarlin::test
