/*
 * Takes the user's choice of input file, input folder and output folder into the shared job and
 * shows it in the main window. Both input pickers end in AcceptInputFile, which sends folders down
 * a path of their own, and a first input also supplies the output folder while none is shown.
 * Output folders pass through RememberOutputFolder into a tab-separated history in the settings,
 * from which FillOutputFolderBox rebuilds the box. The history and the job's output folder must
 * therefore be set before the box is filled. Without a main window the job is still updated and
 * only the display is skipped.
 */
#include "desktop/input_output.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

#include <map>

#include "desktop/main_window.h"
#include "desktop/session.h"
#include "engine/batch_inputs.h"
#include "engine/job.h"
#include "platform/files.h"
#include "resources/language.h"
#include "settings/formats.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::desktop {

namespace {

// The first entry of the filter text is handed over as the preselected one, which is the entry for
// all supported files. A cancelled dialog gives an empty string, which the callers take as no
// choice.
std::string SystemOpenFilePicker(QWidget* parent, const std::string& title,
                                 const std::string& preset, const std::string& filter) {
  const QString filterText = QString::fromStdString(filter);
  QString selected = filterText.section(";;", 0, 0);
  return QFileDialog::getOpenFileName(parent, QString::fromStdString(title),
                                      QString::fromStdString(preset), filterText, &selected)
      .toStdString();
}

std::string SystemFolderPicker(QWidget* parent, const std::string& title,
                               const std::string& preset) {
  return QFileDialog::getExistingDirectory(parent, QString::fromStdString(title),
                                           QString::fromStdString(preset))
      .toStdString();
}

// The pickers are called without a null check. The two setters keep that valid by putting the
// system picker back when they are given nullptr.
OpenFilePicker g_openFilePicker = SystemOpenFilePicker;
FolderPicker g_folderPicker = SystemFolderPicker;

// Everything up to and including the last "/", or "" when there is none.
std::string FolderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int OutFoldersNumber() { return settings::g_settings.outFoldersNumber; }

// An extension without a catalogue row describes itself, so it still gets a filter group with a
// label.
std::string DescriptionOf(std::string_view extension) {
  for (const auto& row : settings::formats::InputExtensionCatalogue()) {
    if (row.extension == extension) return std::string(row.description);
  }
  return std::string(extension);
}

}  // namespace

// The previous picker is returned so that a caller can replace it for a while and then put it
// back.
OpenFilePicker SetOpenFilePicker(OpenFilePicker picker) {
  const OpenFilePicker previous = g_openFilePicker;
  g_openFilePicker = picker != nullptr ? picker : SystemOpenFilePicker;
  return previous;
}

FolderPicker SetFolderPicker(FolderPicker picker) {
  const FolderPicker previous = g_folderPicker;
  g_folderPicker = picker != nullptr ? picker : SystemFolderPicker;
  return previous;
}

// Skips one tab for each step of the index. In "/a/", tab, "/b/", index 1 gives "/b/" and index 2
// gives "" because there is no second tab. A blank field in the middle gives "" as well, so
// callers skip an empty result instead of stopping at it.
std::string RecentOutputFolder(int index) {
  const std::string_view list = settings::g_settings.recentOutFolders;
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const auto tab = list.find('\t', start);
    if (tab == std::string_view::npos) return {};
    start = tab + 1;
  }
  const auto tab = list.find('\t', start);
  const auto field = list.substr(start, tab == std::string_view::npos ? list.npos : tab - start);
  return std::string(util::Trim(field));
}

// Moves the folder to the front of the history and cuts the list to the configured number. With a
// limit of 3 and the list /a/, /b/, /c/, remembering /d/ leaves /d/, /a/, /b/. Remembering /B/
// gives /B/, /a/, /c/: spellings that differ only in ASCII case count as one entry, and the newest
// is kept.
bool RememberOutputFolder(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string key = util::ToUpperAscii(folder);
  // Collected in a separate string because RecentOutputFolder reads the stored history during the
  // loop. Writing to the setting there would shift the entries still to be read.
  std::string list = folder;
  int entries = 1;
  for (int i = 0; i < OutFoldersNumber(); ++i) {
    const std::string item = RecentOutputFolder(i);
    if (!item.empty() && entries < OutFoldersNumber() && util::ToUpperAscii(item) != key) {
      list += '\t';
      list += item;
      ++entries;
    }
  }
  settings::g_settings.recentOutFolders = list;
  return true;
}

void FillOutputFolderBox() {
  MainWindow* window = TheMainWindow();
  // With an empty history the box is left as it is, not cleared.
  if (window == nullptr || settings::g_settings.recentOutFolders.empty()) return;
  QComboBox* box = window->OutputFolderBox();
  box->clear();
  const QIcon icon = MenuIconOf(resources::IconSlot::FavFolder);
  int selected = 0;
  for (int i = 0; i < OutFoldersNumber(); ++i) {
    const std::string item = RecentOutputFolder(i);
    if (item.empty()) continue;
    // The count is read before the item is added, so it is the index the item is about to get. The
    // loop index would be wrong after a skipped blank entry. If no entry equals the job's folder,
    // the first one is selected.
    if (item == engine::g_job.outputFolder) selected = box->count();
    box->addItem(icon, QString::fromStdString(item));
  }
  if (box->count() > 0) box->setCurrentIndex(selected);
}

// Adds to whatever inputs the job already has; a caller that wants to replace them clears the list
// first. Only files that AddBatchInput accepts are counted.
int AddFolderInputs(const std::string& folder) {
  engine::BatchSources sources;
  sources.folders = {folder};
  sources.recursive = true;
  int added = 0;
  for (const engine::BatchInput& input : engine::GatherInputs(sources).inputs) {
    if (engine::AddBatchInput(input.path, input.relativeSubfolder)) ++added;
  }
  return added;
}

namespace {

// A folder converts like the console's --input-folder with --recursive: the folder is the
// input base folder, so Keep Subfolders mirrors its subfolders below the output folder.
bool AcceptInputFolder(std::string folder) {
  // The folder must not be empty, since back() needs a character.
  if (folder.back() != '/') folder += '/';
  engine::Job& job = engine::g_job;
  // A folder replaces the earlier inputs. It is accepted even if no file in it was added; the
  // status text then shows a count of 0.
  job.inputs.clear();
  job.inputBaseFolder = folder;
  const int added = AddFolderInputs(folder);
  MainWindow* window = TheMainWindow();
  if (window == nullptr) return true;
  window->InputField()->setText(QString::fromStdString(folder));
  window->SetStatusText(resources::ExpandPlaceholders(
      resources::LanguageText("Msg", "Import complete"), std::to_string(added)));
  // Only an empty box gets the input folder as its default, so an output folder chosen earlier
  // survives a new input.
  if (window->OutputFolderBox()->currentText().isEmpty()) {
    RememberOutputFolder(folder);
    job.outputFolder = folder;
    FillOutputFolderBox();
  }
  return true;
}

}  // namespace

// Folders are tested first because they need the recursive gathering. A file that AddInputFile
// refuses leaves the input field and the output folder untouched.
bool AcceptInputFile(const std::string& path) {
  if (platform::IsExistingFolder(path)) return AcceptInputFolder(path);
  if (!engine::AddInputFile(path)) return false;
  MainWindow* window = TheMainWindow();
  if (window == nullptr) return true;
  window->InputField()->setText(QString::fromStdString(path));
  if (window->OutputFolderBox()->currentText().isEmpty()) {
    // A base folder set on the job takes precedence over the file's own folder. A bare name such
    // as "scan.tif" has no folder part, and RememberOutputFolder ignores the resulting empty
    // string.
    const std::string folder =
        engine::g_job.inputBaseFolder.empty() ? FolderPart(path) : engine::g_job.inputBaseFolder;
    RememberOutputFolder(folder);
    engine::g_job.outputFolder = folder;
    FillOutputFolderBox();
  }
  return true;
}

std::vector<FilterEntry> InputFileFilter() {
  FilterEntry all{resources::LanguageText("Dialog", "All Supported Files"), {}};
  // The map brings extensions with the same description together and sorts the groups by that
  // description, whatever order the extension list has.
  std::map<std::string, std::vector<std::string>> groups;
  for (const std::string& extension : settings::formats::InputExtensionList()) {
    const std::string pattern = "*." + extension;
    all.patterns.push_back(pattern);
    auto& group = groups[DescriptionOf(extension)];
    // Each pattern goes to the front, so a group runs opposite to the extension list, while the
    // entry for all files keeps the list's order.
    group.insert(group.begin(), pattern);
  }
  std::vector<FilterEntry> filter{std::move(all)};
  for (auto& [description, patterns] : groups) filter.push_back({description, patterns});
  // "*" rather than "*.*": a file name without a dot is a file too.
  filter.push_back({resources::LanguageText("Dialog", "All Files"), {"*"}});
  return filter;
}

// Joins the entries in the form Qt's file dialog expects: a label, its patterns in brackets
// separated by spaces, and ";;" between entries, as in "A (*.x *.y);;B (*)".
std::string InputFileFilterText() {
  std::string text;
  for (const FilterEntry& entry : InputFileFilter()) {
    if (!text.empty()) text += ";;";
    text += entry.label + " (";
    for (std::size_t i = 0; i < entry.patterns.size(); ++i) {
      if (i > 0) text += ' ';
      text += entry.patterns[i];
    }
    text += ')';
  }
  return text;
}

bool SelectInputFile() {
  MainWindow* window = TheMainWindow();
  const std::string chosen =
      g_openFilePicker(window, resources::LanguageText("Dialog", "Select Input Files"),
                       g_session.rememberedInputPath, InputFileFilterText());
  const bool accepted = !chosen.empty() && AcceptInputFile(chosen);
  // The next run sets it again from the input field.
  g_session.rememberedInputPath.clear();
  // Runs after a cancelled or refused choice too, not only after an accepted one.
  if (window != nullptr) window->PostLayoutStep();
  return accepted;
}

bool SelectInputFolder() {
  MainWindow* window = TheMainWindow();
  const std::string chosen = g_folderPicker(
      window, resources::LanguageText("Dialog", "Select Input Folder"),
      window != nullptr ? window->InputField()->text().toStdString() : std::string());
  // The folder is checked here as well because AcceptInputFile would also take a plain file.
  const bool accepted =
      !chosen.empty() && platform::IsExistingFolder(chosen) && AcceptInputFile(chosen);
  if (window != nullptr) window->PostLayoutStep();
  return accepted;
}

void SelectOutputFolder() {
  MainWindow* window = TheMainWindow();
  std::string preset = engine::g_job.outputFolder;
  if (window != nullptr && !window->OutputFolderBox()->currentText().isEmpty()) {
    // Keeps everything up to the last "/", so "/a/b/" is preset unchanged while "/a/b" opens the
    // dialog in "/a/".
    preset = FolderPart(window->OutputFolderBox()->currentText().toStdString());
  }
  std::string chosen =
      g_folderPicker(window, resources::LanguageText("Dialog", "Select Output Folder"), preset);
  if (!chosen.empty() && platform::IsExistingFolder(chosen)) {
    // Stored as the run completes it, so the same folder never appears twice in the list.
    if (chosen.back() != '/') chosen += '/';
    RememberOutputFolder(chosen);
    engine::g_job.outputFolder = chosen;
    FillOutputFolderBox();
  }
  if (window != nullptr) window->PostLayoutStep();
}

}  // namespace quarlin::desktop
