#pragma once
// Choosing the input file (typed, picked or dropped) and the output folder (the box of recent
// folders and the folder dialog).

#include <string>
#include <vector>

class QWidget;

namespace quarlin::desktop {

// AddInputFile, then the window steps: the path goes into the input field and, when the
// output-folder box shows no text, the file's folder becomes the output folder and the
// newest recent folder. False, with nothing changed, for a rejected path. A folder is taken
// with every input file in it and below it; the status bar says how many were added.
bool AcceptInputFile(const std::string& path);
// Adds the input files in `folder` and below it to the job, each with its folder below
// `folder`; returns how many.
int AddFolderInputs(const std::string& folder);
// Puts `folder` at the head of `File` / `Recent Out Folders` (no two equal in upper case, at
// most `Out Folders Number`); false only for an empty folder.
bool RememberOutputFolder(const std::string& folder);
// Rebuilds the output-folder box from the recent folders and selects the current output
// folder, else the first; an empty list changes nothing.
void FillOutputFolderBox();
// Item i of the recent folder list: the i+1-th tab-separated field, trimmed of blanks.
std::string RecentOutputFolder(int index);

// One entry of the open-file dialog's filter: a label and its patterns ("*.tif", "*.tiff").
struct FilterEntry {
  std::string label;
  std::vector<std::string> patterns;
};
// All supported files first, then one entry per format description, then all files.
std::vector<FilterEntry> InputFileFilter();
// The same as Qt's filter text ("Label (*.a *.b);;...").
std::string InputFileFilterText();

// The open-file dialog: true when a file was chosen and accepted.
bool SelectInputFile();
// The folder dialog for the input: true when a folder was chosen and accepted.
bool SelectInputFolder();
// The folder dialog: an existing folder chosen becomes the output folder.
void SelectOutputFolder();

// The system dialogs behind SelectInputFile and SelectOutputFolder; tests replace them. Each
// returns the chosen path, or "" when the dialog was cancelled.
using OpenFilePicker = std::string (*)(QWidget* parent, const std::string& title,
                                       const std::string& preset, const std::string& filter);
using FolderPicker = std::string (*)(QWidget* parent, const std::string& title,
                                     const std::string& preset);
// nullptr restores the system dialog; each returns the previous picker.
OpenFilePicker SetOpenFilePicker(OpenFilePicker picker);
FolderPicker SetFolderPicker(FolderPicker picker);

}  // namespace quarlin::desktop
