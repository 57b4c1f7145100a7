/*
 * Builds the main window at a fixed place and size, fills it with sample content, and saves its
 * picture twice as JPEG, once in full and once as a thumbnail. Language, images and themes are
 * loaded before the window is built, and an event loop runs between filling and grabbing so that
 * it can draw itself. The application object is created after the display check and released once
 * the window is gone. The sample paths are only text in the fields; no conversion runs.
 */
#include "desktop/screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>

#include "desktop/desktop_start.h"
#include "desktop/main_window.h"
#include "engine/job.h"
#include "platform/files.h"
#include "resources/language.h"
#include "resources/themes.h"
#include "settings/formats.h"
#include "settings/identity.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::desktop {

namespace {

constexpr int kJpegQuality = 90;
constexpr int kThumbnailWidth = 180;
// How long the window is given to draw itself before it is photographed.
constexpr int kSettleMilliseconds = 500;

// The sample input: a picture of the maker's in a plain images folder.
std::string SamplePath() {
  // The extension is drawn at random from the input formats, so it can differ between runs. The
  // distribution includes its upper bound, hence size() - 1, which needs a list that is not empty.
  const auto formats = settings::formats::InputFormatList();
  std::mt19937 generator{std::random_device{}()};
  const auto pick = std::uniform_int_distribution<std::size_t>(0, formats.size() - 1)(generator);
  return "/home/user/images/" + util::ToLowerAscii(settings::kMakerFolder) + "." +
         std::string(formats[pick]);
}
constexpr const char* kSampleOutputFolder = "/home/user/converted/";

// The window with its frame, as the screen shows it; the widget's own picture where the
// platform cannot read the screen (offscreen).
QImage GrabWithFrame(QWidget& window) {
  const QRect frame = window.frameGeometry();
  if (QScreen* screen = window.screen()) {
    // Window 0 stands for the whole screen, so the rectangle takes in the frame that the window
    // system draws and that the widget's own grab leaves out.
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    // A grab of another size, as a scaled display can give, is passed over for the widget's own
    // picture.
    if (!shot.isNull() && shot.width() == frame.width() && shot.height() == frame.height()) {
      return shot.toImage();
    }
  }
  return window.grab().toImage();
}

}  // namespace

QImage StampSiteAddress(QImage shot) {
  // The format has no alpha channel, which JPEG could not store either. The image was passed by
  // value, so the caller's picture stays as it was.
  shot = shot.convertToFormat(QImage::Format_RGB32);
  QPainter painter(&shot);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.setBackgroundMode(Qt::TransparentMode);
  const QString address = QString::fromUtf8(settings::SiteAddress().data(),
                                            static_cast<int>(settings::SiteAddress().size()));
  const QFontMetrics metrics(font);
  // The text ends 35 pixels from the right edge: with a picture 800 wide and a text of 120, left
  // is 645. drawText expects the baseline, so the ascent is added to top.
  const int left = shot.width() - metrics.horizontalAdvance(address) - 35;
  const int top = shot.height() - 26;
  painter.drawText(QPoint(left, top + metrics.ascent()), address);
  return shot;
}

// The height follows the picture's proportions: 720 by 480 has a ratio of 1.5 and gives 180 by
// 120. Very wide pictures keep at least one row. A null picture gives a null one, which then fails
// to save.
QImage ThumbnailOf(const QImage& shot) {
  if (shot.isNull() || shot.height() == 0) return {};
  const float ratio = static_cast<float>(shot.width()) / static_cast<float>(shot.height());
  const int height = static_cast<int>(std::lround(static_cast<float>(kThumbnailWidth) / ratio));
  return shot.scaled(kThumbnailWidth, std::max(1, height), Qt::IgnoreAspectRatio,
                     Qt::FastTransformation);
}

namespace {

int TakeScreenshots(const std::string& folderArgument) {
  resources::BuildLanguageTable();
  resources::LoadBuiltInImages();
  resources::ListInstalledThemes();
  resources::LoadThemeImages(true, true, true);

  std::string folder = folderArgument.empty() ? platform::ProgramFolder() : folderArgument;
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (!platform::IsExistingFolder(folder)) return 0;

  // The configured place would move the picture around; the photograph has a fixed one.
  settings::g_settings.isMaximized = 0;
  settings::g_settings.windowX = 400;
  settings::g_settings.windowY = 400;
  settings::g_settings.windowWidth = kMinimumClientWidth;
  std::unique_ptr<MainWindow> window(BuildMainWindow());
  window->resize(kMinimumClientWidth, kClientHeight);
  window->show();
  // Moved after it is shown, since a window manager may choose a place of its own when a window
  // appears.
  window->move(400, 400);
  window->LayoutStep();
  window->activateWindow();
  window->raise();

  window->InputField()->setText(QString::fromStdString(SamplePath()));
  QComboBox* folders = window->OutputFolderBox();
  folders->clear();
  folders->addItem(MenuIconOf(resources::IconSlot::FavFolder),
                   QString::fromUtf8(kSampleOutputFolder));
  folders->setCurrentIndex(0);
  window->OutputFormatBox()->setFocus();
  folders->setFocus();
  // The focus ends here, so the Convert button is the one that has it in the picture.
  window->ConvertButton()->setFocus();

  // No other event loop runs in this function. Without this one the pending paint events could
  // still be waiting when the picture is taken.
  QEventLoop settle;
  QTimer::singleShot(kSettleMilliseconds, &settle, &QEventLoop::quit);
  settle.exec();

  // The thumbnail is made from the stamped picture, so it carries the address too.
  const QImage shot = StampSiteAddress(GrabWithFrame(*window));
  const std::pair<std::string, QImage> pictures[] = {{folder + "pexmoor1.jpg", shot},
                                                     {folder + "pexmoor1x.jpg", ThumbnailOf(shot)}};
  for (const auto& [path, picture] : pictures) {
    if (!picture.save(QString::fromStdString(path), "JPEG", kJpegQuality)) {
      std::fprintf(stderr,
                   "Error: could not write the screenshot %s; check that the folder is writable\n",
                   path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int RunScreenshotMode(const std::string& folder) {
  if (!CheckDisplay()) return 1;
  EnsureApplication();
  const int status = TakeScreenshots(folder);
  // The window was destroyed when TakeScreenshots returned, as widgets must not outlive the
  // application object.
  ReleaseApplication();
  return status;
}

}  // namespace quarlin::desktop
