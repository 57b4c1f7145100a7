// The About, find-a-converter and uninstall windows, driven headless with QTest.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/dialogs.h"
#include "desktop/qt_environment.h"
#include "desktop/shell_open.h"
#include "desktop/show_warning.h"
#include "desktop/web_targets.h"
#include "resources/language.h"
#include "resources/themes.h"
#include "settings/identity.h"
#include "support/test_support.h"

namespace quarlin::desktop {
namespace {

// The two recorders below fill these lists in place of a browser and a message box. SetUp empties
// them, so a test sees only its own entries.
std::vector<QString> g_opened;
std::vector<MessageBoxText> g_warnings;

void RecordOpen(const QString& target) { g_opened.push_back(target); }
void RecordWarning(const MessageBoxText& box) { g_warnings.push_back(box); }

QString Site(const std::string& path) {
  return QString::fromStdString(std::string(settings::SiteAddress()) + path);
}

// Lets deleteLater() and the closing of windows take effect.
void Settle() {
  // Deferred deletions are sent explicitly, because processEvents alone leaves them waiting when
  // no event loop is running. Without this line, the checks that a closed dialog is gone would
  // fail.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

bool StillShown(const QPointer<QDialog>& dialog) {
  // A QPointer turns null when its object is deleted, so a dialog that is deleted and one that is
  // only hidden both count as not shown.
  const QDialog* shown = dialog.data();
  return shown != nullptr && shown->isVisible();
}

// Gives a test an active owner window and swaps the opener and the warning presenter for
// recorders. A test opens its dialog through OpenThrough, acts on controls found with Child, and
// then looks at the recorded lists. Settle has to run before any check that a dialog is gone,
// because closing only schedules the deletion.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetDesktopState();
    g_opened.clear();
    g_warnings.clear();
    // The setter hands back the opener it replaces, which TearDown puts in place again.
    previousOpener_ = SetShellOpener(RecordOpen);
    previousWarning_ = SetWarningPresenter(RecordWarning);
    owner_ = std::make_unique<QWidget>();
    owner_->setWindowTitle(QStringLiteral("owner"));
    owner_->resize(600, 400);
    owner_->show();
    owner_->activateWindow();
    // Keyboard input and focus checks depend on an active window, so the test stops here if the
    // owner doesn't become one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner_.get()));
  }
  void TearDown() override {
    // Deleting the owner also deletes a dialog that a test left open. This comes before the hooks
    // are restored, so nothing that happens on closing can reach the real opener or message box.
    owner_.reset();
    Settle();
    SetShellOpener(previousOpener_);
    SetWarningPresenter(previousWarning_);
  }

  // Opens a window through its command and returns it, shown and active.
  template <typename Open>
  QDialog* OpenThrough(Open open, const char* name) {
    // The command has to return while its dialog is still up; one that blocked until closing would
    // never reach the lookup below.
    open(owner_.get());
    // Finds the dialog only if it is a descendant of the owner and carries this object name.
    auto* dialog = owner_->findChild<QDialog*>(QString::fromLatin1(name));
    if (dialog == nullptr) return nullptr;
    // The offscreen platform activates the window a little later than it reports it.
    EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); }));
    return dialog;
  }

  std::unique_ptr<QWidget> owner_;
  ShellOpener previousOpener_ = nullptr;
  WarningPresenter previousWarning_ = nullptr;
};

// A named control of the window; a missing one fails the test.
template <typename T>
T* Child(QDialog* dialog, const char* name) {
  T* found = dialog->findChild<T*>(QString::fromLatin1(name));
  // An exception is used because the ASSERT macros need a function returning void; GoogleTest
  // reports it as a failure of the running test.
  if (found == nullptr) throw std::runtime_error(std::string("no control named ") + name);
  return found;
}

// ---------------------------------------------------------------------------------------
// Shell open

TEST_F(DialogsTest, ShellOpenKeepsWebAddressesAndTakesTheRestAsFiles) {
  const QString here = QDir::currentPath();
  const std::vector<std::pair<QString, QString>> cases = {
      {"https://www.venmora.example/pexmoor/", "https://www.venmora.example/pexmoor/"},
      {"mailto:support@venmora.example", "mailto:support@venmora.example"},
      {"/usr/share/doc/pexmoor/manual.html", "file:///usr/share/doc/pexmoor/manual.html"},
      {"manual.html", QUrl::fromLocalFile(here + "/manual.html").toString()},
      {"www.venmora.example", QUrl::fromLocalFile(here + "/www.venmora.example").toString()},
  };
  for (const auto& [target, url] : cases) {
    EXPECT_EQ(ShellOpenUrl(target).toString(), url) << target.toStdString();
  }
  ShellOpen(QString());  // nothing to open
  EXPECT_TRUE(g_opened.empty());
}

// ---------------------------------------------------------------------------------------
// Find-a-converter

TEST_F(DialogsTest, ExtensionTextIsCutLoweredAndCleaned) {
  // The order of the steps shows in "a.b.c.d.e.f.g.h": its first 12 characters are "a.b.c.d.e.f.",
  // which clean to "abcdef". Cleaning first would have kept all eight letters.
  const std::vector<std::pair<QString, QString>> cases = {
      {".DOC", "doc"},
      {"p d f", "pdf"},
      {"abcdefghijklmno", "abcdefghijkl"},  // 15 letters keep 12
      {"a.b.c.d.e.f.g.h", "abcdef"},        // cut before the cleaning
      {"JPG2000", "jpg2000"},
      {"/../?x=1&y", "x1y"},
      {QString::fromUtf8("Ünïcødé"), "ncd"},  // only plain letters and digits
      {"", ""},
      {"  . ", ""},
  };
  for (const auto& [typed, cleaned] : cases) {
    EXPECT_EQ(CleanExtensionText(typed), cleaned) << typed.toStdString();
  }
}

TEST_F(DialogsTest, ConverterWindowLayoutAndTexts) {
  QDialog* dialog = OpenThrough(OpenCustomConverterWindow, "customConverterWindow");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Find a File Converter");
  EXPECT_EQ(dialog->size(), QSize(370, 60));
  EXPECT_EQ(QApplication::activeModalWidget(), dialog);  // the owner is blocked
  auto* from = Child<QLineEdit>(dialog, "fromField");
  auto* to = Child<QLineEdit>(dialog, "toField");
  auto* search = Child<QPushButton>(dialog, "searchButton");
  ASSERT_TRUE(from && to && search);
  EXPECT_TRUE(from->hasFocus());
  EXPECT_TRUE(from->text().isEmpty());
  EXPECT_EQ(search->text(), "Search");
  // As the default button it also answers Return pressed in a text field, which the search tests
  // rely on.
  EXPECT_TRUE(search->isDefault());
  EXPECT_EQ(search->geometry(), QRect(280, 18, 80, 25));
  std::vector<QString> labels;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) labels.push_back(label->text());
  // The comparison includes the order, so the From label has to come before the To label among the
  // dialog's children.
  EXPECT_EQ(labels, (std::vector<QString>{"From:", "To:"}));
  dialog->close();
}

TEST_F(DialogsTest, SearchOpensTheConverterPageAndCloses) {
  // The search closes and deletes the dialog, so a plain pointer would dangle at the checks below.
  QPointer<QDialog> dialog = OpenThrough(OpenCustomConverterWindow, "customConverterWindow");
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(Child<QLineEdit>(dialog, "fromField"), ".DOC");
  QTest::keyClicks(Child<QLineEdit>(dialog, "toField"), "p d f");
  QTest::keyClick(Child<QLineEdit>(dialog, "toField"), Qt::Key_Return);
  // Both texts are cleaned before they go into the address: ".DOC" becomes "doc" and "p d f"
  // becomes "pdf".
  EXPECT_EQ(g_opened, std::vector<QString>{Site("/find/doc-pdf/")});
  EXPECT_TRUE(g_warnings.empty());
  Settle();
  EXPECT_TRUE(dialog.isNull());
  // The owner is no longer blocked once the dialog has gone.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DialogsTest, SearchWithTheButtonCutsLongText) {
  QDialog* dialog = OpenThrough(OpenCustomConverterWindow, "customConverterWindow");
  ASSERT_NE(dialog, nullptr);
  Child<QLineEdit>(dialog, "fromField")->setText("ABCDEFGHIJKLMNO");
  Child<QLineEdit>(dialog, "toField")->setText("tif");
  QTest::mouseClick(Child<QPushButton>(dialog, "searchButton"), Qt::LeftButton);
  // Fifteen letters go in and the first twelve arrive, in lower case; "tif" is short enough to
  // stay whole.
  EXPECT_EQ(g_opened, std::vector<QString>{Site("/find/abcdefghijkl-tif/")});
}

TEST_F(DialogsTest, EmptyFieldWarnsAndKeepsTheWindow) {
  struct Case {
    const char* from;
    const char* to;
  };
  QPointer<QDialog> dialog = OpenThrough(OpenCustomConverterWindow, "customConverterWindow");
  ASSERT_NE(dialog, nullptr);
  // The third pair is not empty as typed, but nothing is left of it after cleaning, so the check
  // has to look at the cleaned text. All pairs use the same window, which works only because a
  // warning leaves it open.
  for (const Case c : {Case{".DOC", ""}, Case{"", "pdf"}, Case{"...", " - "}}) {
    // Emptied in each round, so the count of one below belongs to this pair alone.
    g_warnings.clear();
    Child<QLineEdit>(dialog, "fromField")->setText(c.from);
    Child<QLineEdit>(dialog, "toField")->setText(c.to);
    // The key goes to the dialog itself and not to a field, and still has to start the search.
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_EQ(g_warnings.size(), 1u) << c.from << "|" << c.to;
    EXPECT_EQ(g_warnings[0].text, "Please, fill all required fields and try again!");
    EXPECT_EQ(g_warnings[0].title, resources::LanguageText("Msg", "Warning"));
    Settle();
    ASSERT_TRUE(StillShown(dialog));
    EXPECT_EQ(Child<QLineEdit>(dialog, "fromField")->text(), c.from);  // as typed
    EXPECT_EQ(Child<QLineEdit>(dialog, "toField")->text(), c.to);
  }
  EXPECT_TRUE(g_opened.empty());
}

TEST_F(DialogsTest, EscapeClosesTheConverterWindow) {
  QPointer<QDialog> dialog = OpenThrough(OpenCustomConverterWindow, "customConverterWindow");
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(Child<QLineEdit>(dialog, "fromField"), "doc");
  QTest::keyClick(Child<QLineEdit>(dialog, "fromField"), Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(dialog.isNull());
  // The text typed before Escape must not lead to a search.
  EXPECT_TRUE(g_opened.empty());
  EXPECT_TRUE(owner_->isEnabled());
}

// ---------------------------------------------------------------------------------------
// About

TEST_F(DialogsTest, AboutWindowShowsTitleAddressesAndBanner) {
  QDialog* dialog = OpenThrough(OpenAboutWindow, "aboutWindow");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "About...");
  EXPECT_EQ(dialog->size(), QSize(360, 240));
  EXPECT_EQ(QApplication::activeModalWidget(), dialog);
  EXPECT_EQ(Child<QLabel>(dialog, "aboutTitle")->text(), "Quarlin 3.2 - FREEWARE");
  // The label holds HTML, so the address is looked for in its escaped form.
  EXPECT_TRUE(Child<QLabel>(dialog, "siteLink")->text().contains(Site("").toHtmlEscaped()));
  EXPECT_TRUE(Child<QLabel>(dialog, "mailLink")
                  ->text()
                  .contains(QString::fromUtf8(settings::SupportMail().data(),
                                              qsizetype(settings::SupportMail().size()))));
  auto* ok = Child<QPushButton>(dialog, "okButton");
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_EQ(ok->geometry(), QRect(140, 200, 80, 25));

  // The banner's pixels are the built-in picture's; the links are drawn in pure blue.
  const QImage shown = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage& banner = resources::AboutBanner();
  ASSERT_FALSE(banner.isNull());
  // The banner is as wide as the window, and its size gives the limits of the loops below.
  ASSERT_EQ(banner.size(), QSize(360, 40));
  // Both pictures are brought to the same format, so differing pixel layouts or alpha values don't
  // count as differences.
  const QImage expected = banner.convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 360; ++x) {
      if (shown.pixel(x, y) != expected.pixel(x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  for (const char* name : {"siteLink", "mailLink"}) {
    // The label's position is used directly as a position in the grabbed picture. That holds while
    // the label is a direct child of the dialog and the picture has one pixel per logical unit.
    const QRect area = Child<QLabel>(dialog, name)->geometry();
    bool blue = false;
    for (int y = area.top(); y <= area.bottom() && !blue; ++y) {
      for (int x = area.left(); x <= area.right() && !blue; ++x) {
        // Smoothed letter edges are mixed with the background, so one pixel of exactly this blue
        // is enough.
        blue = shown.pixel(x, y) == qRgb(0, 0, 255);
      }
    }
    EXPECT_TRUE(blue) << name;
  }
  dialog->close();
}

TEST_F(DialogsTest, AboutLinksOpenSiteAndMailAndTheWindowStays) {
  QPointer<QDialog> dialog = OpenThrough(OpenAboutWindow, "aboutWindow");
  ASSERT_NE(dialog, nullptr);
  // Clicks near the left edge, where the link text starts; the middle of the label could lie
  // beyond a short text.
  QTest::mouseClick(Child<QLabel>(dialog, "siteLink"), Qt::LeftButton, {}, QPoint(8, 10));
  QTest::mouseClick(Child<QLabel>(dialog, "mailLink"), Qt::LeftButton, {}, QPoint(8, 10));
  EXPECT_EQ(g_opened, (std::vector<QString>{Site(""), QString::fromStdString(SupportMailLink())}));
  Settle();
  // Unlike the search, following a link must not close the window.
  ASSERT_TRUE(StillShown(dialog));
  dialog->close();
}

TEST_F(DialogsTest, AboutClosesWithOkReturnAndEscape) {
  struct Way {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*act)(QDialog*);
  };
  const Way ways[] = {
      {"OK button",
       [](QDialog* d) { QTest::mouseClick(Child<QPushButton>(d, "okButton"), Qt::LeftButton); }},
      {"Return", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }},
      {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"close request", [](QDialog* d) { d->close(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Each way closes its window for good, so every round opens a new one.
    QPointer<QDialog> dialog = OpenThrough(OpenAboutWindow, "aboutWindow");
    ASSERT_NE(dialog, nullptr);
    way.act(dialog);
    Settle();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  EXPECT_TRUE(g_opened.empty());
}

// ---------------------------------------------------------------------------------------
// Uninstall page

TEST_F(DialogsTest, UninstallPageLayout) {
  // No owner is passed, so the test owns the page and has to delete it. It is never shown here;
  // the layout must be complete after creation.
  const std::unique_ptr<QDialog> page(CreateUninstallPage());
  EXPECT_EQ(page->windowTitle(), "Uninstall");
  EXPECT_EQ(page->size(), QSize(300, 100));
  auto* check = Child<QCheckBox>(page.get(), "uninstallCheck");
  auto* next = Child<QPushButton>(page.get(), "nextButton");
  ASSERT_TRUE(check && next);
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(check->text(), "Full Uninstall - Visit Uninstall Center");
  EXPECT_EQ(next->text(), "Next");
  EXPECT_EQ(check->geometry(), QRect(30, 20, 250, 20));
  EXPECT_EQ(next->geometry(), QRect(200, 60, 80, 25));
}

// Runs the real page; `act` is done to it once it is up.
int RunPageAnd(void (*act)(QDialog*)) {
  // RunUninstallPage returns only after the page has closed, so the action is queued beforehand
  // and runs once the page's event loop is turning.
  QTimer::singleShot(0, [act] {
    auto* page = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // If the page is not reported as the active modal window, it is looked up by its object name
    // among the top-level windows.
    if (page == nullptr) {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "uninstallPage") page = qobject_cast<QDialog*>(widget);
      }
    }
    ASSERT_NE(page, nullptr);
    act(page);
  });
  return RunUninstallPage();
}

TEST_F(DialogsTest, UninstallNextWithTheTickOpensTheUninstallPage) {
  EXPECT_EQ(RunPageAnd([](QDialog* page) {
              QTest::mouseClick(Child<QPushButton>(page, "nextButton"), Qt::LeftButton);
            }),
            0);
  // The tick is set from the start, so pressing Next alone opens the address.
  EXPECT_EQ(g_opened, std::vector<QString>{Site("/pexmoor/uninstall.html")});
}

TEST_F(DialogsTest, UninstallWithoutTheTickOrClosedOpensNothing) {
  EXPECT_EQ(RunPageAnd([](QDialog* page) {
              // The box starts ticked, so one click clears it.
              QTest::mouseClick(Child<QCheckBox>(page, "uninstallCheck"), Qt::LeftButton);
              QTest::mouseClick(Child<QPushButton>(page, "nextButton"), Qt::LeftButton);
            }),
            0);
  // Closing the page without a choice also counts as success and returns 0.
  EXPECT_EQ(RunPageAnd([](QDialog* page) { page->close(); }), 0);
  EXPECT_TRUE(g_opened.empty());
}

// Takes the display away from the programs this test starts, and gives it back.
class NoDisplay {
 public:
  NoDisplay() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // Copied before unsetenv, which may invalidate the pointer from getenv. An empty optional
      // marks a variable that was not set, as distinct from one set to an empty text.
      saved_.emplace_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~NoDisplay() {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      // Entry i belongs to name i, since both loops follow the order of kNames. Variables that
      // were not set before stay unset.
      if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
    }
  }
  // A copy would write the saved values back a second time, perhaps after they had been changed
  // again.
  NoDisplay(const NoDisplay&) = delete;
  NoDisplay& operator=(const NoDisplay&) = delete;

 private:
  static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(DialogsTest, UninstallSwitchWithoutADisplaySaysSoAndFails) {
  test::RunResult run;
  {
    // The inner block limits the change to this one run, so the variables are back before the
    // results are checked.
    const NoDisplay noDisplay;
    run = test::RunQuarlin({"-U"});
  }
  // Unlike a page that was closed, one that could not be shown is a failure, and the message goes
  // to the error stream only.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.errors.find("no display"), std::string::npos) << run.errors;
  EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace quarlin::desktop
