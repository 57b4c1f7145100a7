#pragma once
// The preview: one page of the input rendered through the whole pipeline and encoded as a
// conversion would save it, shown decoded from those bytes, with the output name and the
// encoded size under it. Pages are rendered in a child process on a pool thread, one at a
// time, so the window never waits for a decoder and a crashing one only fails the preview.

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/page_render.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace quarlin::desktop {

// The bundled sample page shown when there is no input, found where the manual is.
std::string SamplePagePath();
// Points the sample page elsewhere (tests, whose program is not beside it); "" sets it back.
void SetSamplePagePath(const std::string& path);

// A render request for `settings`: the main window's input (the sample page without one),
// its output folder and output format, the page the settings pick.
engine::RenderRequest PreviewRequestFor(const settings::Settings& settings);

class PreviewWindow : public QDialog {
  Q_OBJECT

 public:
  explicit PreviewWindow(QWidget* parent);
  ~PreviewWindow() override;

  // Renders `request`; while a render runs, the newest request waits for it and replaces any
  // waiting before it. A page chosen in the page chooser is kept for later requests.
  void Render(engine::RenderRequest request);

  // The page as decoded from the encoded bytes; null while there is none (a failure clears it).
  const QImage& Picture() const { return picture_; }
  QString ProblemText() const;
  QString InfoText() const;
  bool Rendering() const { return rendering_; }
  bool FitsWindow() const { return fit_; }
  // The size of the encoded page in bytes.
  std::int64_t EncodedBytes() const { return encodedBytes_; }
  QSpinBox* PageChooser() const { return pageChooser_; }
  QPushButton* FitButton() const { return fitButton_; }
  QPushButton* ActualSizeButton() const { return actualSizeButton_; }
  // The number of renders whose result was shown (tests wait for the next one).
  int ShownCount() const { return shownCount_; }

  // Zoom to fit the window, or show the page at 100 %.
  void SetFit(bool fit);

 signals:
  void Shown();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void done(int result) override;

 private:
  void Start(engine::RenderRequest request);
  void Finished(engine::RenderedPage page, bool sample);
  void ShowPicture();
  void RememberSize();

  QScrollArea* area_ = nullptr;
  QLabel* view_ = nullptr;
  QLabel* info_ = nullptr;
  QLabel* pageCaption_ = nullptr;
  QSpinBox* pageChooser_ = nullptr;
  QPushButton* fitButton_ = nullptr;
  QPushButton* actualSizeButton_ = nullptr;
  QImage picture_;
  std::int64_t encodedBytes_ = 0;
  bool fit_ = true;
  bool rendering_ = false;
  bool sizeRemembered_ = false;
  int shownCount_ = 0;
  int chosenPage_ = -1;  // 0-based page picked in the chooser, -1 none
  std::optional<engine::RenderRequest> waiting_;
  std::optional<engine::RenderRequest> last_;
};

// The main window's Preview command: opens (or raises) the preview of the saved settings.
void OpenPreviewWindow();

}  // namespace quarlin::desktop
