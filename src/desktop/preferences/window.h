#pragma once
// The preferences window itself: built from the page tables of rows.h, filled from the
// settings when it opens, stored into them by OK.

#include <QDialog>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/preferences/control_binders.h"
#include "desktop/preferences/preferences_window.h"
#include "desktop/preferences/rows.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace quarlin::desktop {

class PreviewWindow;

class PreferencesWindow : public QDialog, private preferences::RowHost {
  Q_OBJECT

 public:
  explicit PreferencesWindow(QWidget* parent);
  ~PreferencesWindow() override;

  using Row = preferences::Row;

  // The row that shows `setting`, or nullptr.
  const Row* RowOf(settings::SettingId setting) const override;
  // The row's main control as a given type (nullptr when it is another kind).
  template <typename Widget>
  Widget* FieldOf(settings::SettingId setting) const {
    const Row* row = RowOf(setting);
    return row != nullptr ? qobject_cast<Widget*>(row->field) : nullptr;
  }

  QListWidget* PageList() const { return pageList_; }
  QLabel* PageTitle() const { return pageTitle_; }
  QWidget* Page(int page) const { return pages_.at(page); }
  int CurrentPage() const { return currentPage_; }
  // A panel by its name in rows.h ("input:tiff", "output:jpg", "frame", "text", "image").
  QWidget* Panel(std::string_view name) const;
  QPushButton* DefaultsButton() const { return defaultsButton_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  QPushButton* PreviewButton() const { return previewButton_; }
  // The preview of the values on the pages, once the Preview button opened it; else nullptr.
  PreviewWindow* Preview() const { return preview_; }

  // The settings with the values on the pages, as OK would store them; the settings
  // themselves stay as they are.
  settings::Settings PendingSettings();

  // Fills every control from the settings and shows `page`.
  void Fill(int page);
  void ShowPage(int page);

  // The three buttons; Escape and the close box act as Cancel.
  void Ok();
  void Defaults();
  void reject() override;
  // Opens the preview of the values on the pages, or raises it.
  void OpenPreview();

 private:
  // Every row into the settings, with the colour steps switched on when they do something.
  void StoreAll();
  // A value on a page changed: the open preview follows, at most every 200 ms.
  void ValueEdited();
  void WatchValues();
  void RenderPreview();

  QWidget* BuildPage(const preferences::PageSpec& page);
  void BuildRow(QWidget* parent, const preferences::RowSpec& rowSpec, int y,
                const std::string& format);
  QWidget* HostWidget() override { return this; }
  void FormatChosen(settings::SettingId listSetting) override { ShowFormatPanel(listSetting); }

  void FillRow(Row& row);
  void StoreRow(const Row& row);
  void ApplyRules(settings::SettingId controller);
  void ApplyRule(const preferences::RuleSpec& rule);
  void ShowFormatPanel(settings::SettingId listSetting);
  int ControlValue(settings::SettingId setting) const;
  void SetRowEnabled(settings::SettingId setting, bool enabled);
  void SetRowShown(settings::SettingId setting, bool shown);

  // The icon reload flag for a theme identifier and size index about to be stored.
  int IconReloadFor(const std::string& theme, int size) const;
  std::string SelectedTheme() const;
  void CloseWindow(int result);

  QListWidget* pageList_ = nullptr;
  QFrame* header_ = nullptr;
  QLabel* pageTitle_ = nullptr;
  std::unique_ptr<QFont> titleFont_;
  std::vector<QWidget*> pages_;
  std::map<std::string, QWidget*, std::less<>> panels_;
  std::vector<std::unique_ptr<Row>> rows_;  // page order
  std::map<settings::SettingId, Row*> rowBySetting_;
  QPushButton* defaultsButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* previewButton_ = nullptr;
  PreviewWindow* preview_ = nullptr;
  QTimer* previewTimer_ = nullptr;
  std::string previewed_;  // the encoded request the preview was last asked for
  int currentPage_ = 0;
  bool closing_ = false;
};

}  // namespace quarlin::desktop
