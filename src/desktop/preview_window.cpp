/*
 * Renders a page with given settings and shows the result. PreviewRequestFor combines the settings
 * with the main window's fields, and Render hands the request to RenderPageInChild on a pool
 * thread; Finished takes the page back on the window's thread and ShowPicture draws it. One render
 * runs at a time, with the newest request waiting behind it. The window's size is kept in the
 * global settings. OpenPreviewWindow manages one shared preview, while other owners create their
 * own.
 */
#include "desktop/preview_window.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "desktop/commands.h"
#include "desktop/main_window.h"
#include "engine/preview_child.h"
#include "platform/files.h"
#include "resources/language.h"
#include "settings/formats.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::desktop {

namespace {

constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 240;

QString Text(std::string_view key) {
  return QString::fromStdString(resources::LanguageText("Dialog", key));
}

QString Expanded(std::string_view key, const std::string& s1, const std::string& s2 = {}) {
  return QString::fromStdString(
      resources::ExpandPlaceholders(resources::LanguageText("Dialog", key), s1, s2));
}

PreviewWindow* g_mainPreview = nullptr;
std::string g_samplePageOverride;

}  // namespace

std::string SamplePagePath() {
  if (!g_samplePageOverride.empty()) return g_samplePageOverride;
  return InstalledDataFile(platform::ProgramFolder(), "sample.tif");
}

void SetSamplePagePath(const std::string& path) { g_samplePageOverride = path; }

// The main window's fields win over the settings: its format box replaces settings.outputFormat if
// its index lies within the format list. Without a main window, or with a blank input field, the
// sample page is used.
engine::RenderRequest PreviewRequestFor(const settings::Settings& settings) {
  engine::RenderRequest request;
  request.settings = settings;
  request.formatName = settings.outputFormat;
  if (const MainWindow* window = TheMainWindow()) {
    request.inputPath = std::string(util::Trim(window->InputField()->text().toStdString()));
    request.outputFolder =
        std::string(util::Trim(window->OutputFolderBox()->currentText().toStdString()));
    const auto formats = settings::formats::OutputFormatList();
    const int index = window->OutputFormatBox()->currentData().toInt();
    if (index >= 0 && static_cast<std::size_t>(index) < formats.size()) {
      request.formatName = std::string(formats[static_cast<std::size_t>(index)]);
    }
  }
  // The folder gets a closing slash, so "/tmp/out" becomes "/tmp/out/"; an empty one stays empty
  // instead of turning into the root.
  if (!request.outputFolder.empty() && request.outputFolder.back() != '/') {
    request.outputFolder += '/';
  }
  if (request.inputPath.empty()) request.inputPath = SamplePagePath();
  return request;
}

PreviewWindow::PreviewWindow(QWidget* parent) : QDialog(parent, Qt::Window) {
  setObjectName("previewWindow");
  setWindowTitle(Text("Preview"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  const auto& s = settings::g_settings;
  // A stored size below the minimum is raised: 100 by 100 opens as 320 by 240.
  resize(std::max(s.previewWidth, kMinimumWidth), std::max(s.previewHeight, kMinimumHeight));

  fitButton_ = new QPushButton(Text("Preview Fit"), this);
  fitButton_->setCheckable(true);
  actualSizeButton_ = new QPushButton(Text("Preview Actual Size"), this);
  actualSizeButton_->setCheckable(true);
  for (QPushButton* button : {fitButton_, actualSizeButton_}) button->setAutoDefault(false);
  pageCaption_ = new QLabel(Text("Preview Page"), this);
  pageChooser_ = new QSpinBox(this);
  pageChooser_->setRange(1, 1);
  pageCaption_->setVisible(false);
  pageChooser_->setVisible(false);

  auto* bar = new QHBoxLayout;
  bar->addWidget(fitButton_);
  bar->addWidget(actualSizeButton_);
  bar->addStretch(1);
  bar->addWidget(pageCaption_);
  bar->addWidget(pageChooser_);

  area_ = new QScrollArea(this);
  area_->setAlignment(Qt::AlignCenter);
  area_->setBackgroundRole(QPalette::Dark);
  view_ = new QLabel;
  view_->setObjectName("previewPicture");
  view_->setAlignment(Qt::AlignCenter);
  view_->setWordWrap(true);
  area_->setWidget(view_);
  area_->setWidgetResizable(false);

  info_ = new QLabel(this);
  info_->setObjectName("previewInfo");
  info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  info_->setWordWrap(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(area_, 1);
  layout->addWidget(info_);

  connect(fitButton_, &QPushButton::clicked, this, [this] { SetFit(true); });
  connect(actualSizeButton_, &QPushButton::clicked, this, [this] { SetFit(false); });
  // The spin box counts from 1, chosenPage_ from 0: picking page 3 stores 2 and renders the last
  // request again with it. Changes while the box is hidden are ignored.
  connect(pageChooser_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!pageChooser_->isVisible() || value - 1 == chosenPage_) return;
    chosenPage_ = value - 1;
    if (last_) Render(*last_);
  });
  SetFit(true);
}

PreviewWindow::~PreviewWindow() {
  RememberSize();
  if (g_mainPreview == this) g_mainPreview = nullptr;
}

void PreviewWindow::done(int result) {
  RememberSize();
  QDialog::done(result);
}

// The size goes into the settings, which config.ini takes when the program next saves them:
// closing a preview opened from an unfinished preferences window writes nothing.
void PreviewWindow::RememberSize() {
  // done() gets here while the window is still visible; the destructor's later call finds it
  // hidden and keeps the size already taken.
  if (!isVisible() && sizeRemembered_) return;
  sizeRemembered_ = true;
  settings::g_settings.previewWidth = width();
  settings::g_settings.previewHeight = height();
}

QString PreviewWindow::ProblemText() const { return picture_.isNull() ? view_->text() : QString(); }
QString PreviewWindow::InfoText() const { return info_->text(); }

// A click on the button already pressed would release it, so both states are set again here.
// setChecked emits no clicked signal, so this does not call itself.
void PreviewWindow::SetFit(bool fit) {
  fit_ = fit;
  fitButton_->setChecked(fit);
  actualSizeButton_->setChecked(!fit);
  ShowPicture();
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (fit_) ShowPicture();
}

// While a render runs, a new request replaces the one waiting: of three that arrive meanwhile,
// only the third is rendered. A page picked by the user overrides the request's own.
void PreviewWindow::Render(engine::RenderRequest request) {
  if (chosenPage_ >= 0) request.page = chosenPage_;
  if (rendering_) {
    waiting_ = std::move(request);
    return;
  }
  Start(std::move(request));
}

void PreviewWindow::Start(engine::RenderRequest request) {
  rendering_ = true;
  last_ = request;
  const bool sample = request.inputPath == SamplePagePath();
  if (picture_.isNull()) view_->setText(Text("Preview Rendering"));
  QPointer<PreviewWindow> window(this);
  // The worker only carries the QPointer. It is tested on the application's thread, where widgets
  // live and die, so the window cannot vanish between the test and the call.
  QThreadPool::globalInstance()->start([window, sample, request = std::move(request)]() mutable {
    engine::RenderedPage page = engine::RenderPageInChild(request);
    // Back on the window's thread; a window closed meanwhile takes nothing.
    QMetaObject::invokeMethod(
        qApp,
        [window, sample, page = std::move(page)]() mutable {
          if (window) window->Finished(std::move(page), sample);
        },
        Qt::QueuedConnection);
  });
}

// The old picture is dropped even if the render fails, so that ShowPicture leaves the reason
// visible as text. A page that cannot be decoded counts as a failure too. Either outcome raises
// shownCount_ and emits Shown.
void PreviewWindow::Finished(engine::RenderedPage page, bool sample) {
  rendering_ = false;
  picture_ = QImage();
  encodedBytes_ = 0;
  std::string problem = page.problem;
  if (problem.empty()) {
    picture_ = QImage::fromData(reinterpret_cast<const uchar*>(page.bytes.data()),
                                static_cast<int>(page.bytes.size()));
    if (picture_.isNull()) problem = "the encoded page could not be decoded for showing";
  }
  if (problem.empty()) {
    encodedBytes_ = static_cast<std::int64_t>(page.bytes.size());
    const std::string bytes = std::to_string(encodedBytes_);
    info_->setText(sample ? Expanded("Preview Sample", page.outputPath, bytes)
                          : Expanded("Preview Output", page.outputPath, bytes));
  } else {
    view_->setText(Expanded("Preview Failed", problem));
    info_->setText(QString::fromStdString(page.outputPath));
  }
  const bool choosable = page.pageChoosable && page.pageCount > 1;
  {
    // Without the blocker, setRange and setValue would emit valueChanged and could start another
    // render.
    const QSignalBlocker blocker(pageChooser_);
    pageChooser_->setRange(1, std::max(1, page.pageCount));
    pageChooser_->setValue(page.page + 1);
  }
  pageCaption_->setVisible(choosable);
  pageChooser_->setVisible(choosable);
  ShowPicture();
  ++shownCount_;
  emit Shown();
  if (waiting_) {
    engine::RenderRequest next = std::move(*waiting_);
    waiting_.reset();
    Start(std::move(next));
  }
}

void PreviewWindow::ShowPicture() {
  if (picture_.isNull()) {
    // The label holds the reason or the rendering note as text instead.
    view_->resize(area_->viewport()->size());
    return;
  }
  QPixmap pixmap = QPixmap::fromImage(picture_);
  const QSize room = area_->viewport()->size();
  // Fitting only shrinks: 2000 x 1000 in a room of 800 x 600 becomes 800 x 400, while 400 x 300
  // stays as it is. The label is then made as large as the room, which centres the picture.
  if (fit_ && (pixmap.width() > room.width() || pixmap.height() > room.height())) {
    pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  view_->setPixmap(pixmap);
  view_->resize(fit_ ? room.expandedTo(pixmap.size()) : pixmap.size());
}

// The window deletes itself when closed and its destructor clears g_mainPreview, so the next call
// creates a new one. A window already open is raised and rendered again with the current values.
void OpenPreviewWindow() {
  if (g_mainPreview == nullptr) {
    g_mainPreview = new PreviewWindow(TheMainWindow());
    g_mainPreview->setAttribute(Qt::WA_DeleteOnClose);
  }
  g_mainPreview->show();
  g_mainPreview->raise();
  g_mainPreview->activateWindow();
  g_mainPreview->Render(PreviewRequestFor(settings::g_settings));
}

}  // namespace quarlin::desktop
