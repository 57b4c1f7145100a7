#pragma once
// The conversion worker: converts every entry of the input file map on its own thread and
// reports only through the run status (and, in a console debug run, its own lines).

namespace quarlin::engine {

struct PageContext;
struct FileOutcome;

// Thread procedure: start it after PrepareRunStatus(); returns 0.
int ConversionWorker();
// Converts the file of `page.inputPath`; true when every selected page that reached the
// save was written.
bool ConvertFile(PageContext& page);

// Converts one file of a run, filing its settled outcome and each page's.
using FileConversion = void (*)(PageContext& page, FileOutcome& file);
// The conversion in this process: the pages, the settled outcome, then the time the settings
// choose on every page written.
void ConvertFileInProcess(PageContext& page, FileOutcome& file);
// ConvertFileInProcess with up to `jobs` of the file's pages at once, for a process that
// converts this one file.
void ConvertFileSideBySide(PageContext& page, FileOutcome& file, int jobs);
// ConversionWorker with each file going through `convert` instead of ConvertFileInProcess.
int ConversionWorkerWith(FileConversion convert);

}  // namespace quarlin::engine
