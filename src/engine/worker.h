#pragma once
// The conversion worker: converts every entry of the input file map on its own thread and
// reports only through the run status (and, in a console debug run, its own lines).

namespace quarlin::engine {

struct PageContext;

// Converts one file of the run; true when it was converted.
using FileConversion = bool (*)(PageContext& page);

// Thread procedure: start it after PrepareRunStatus(); returns 0.
int ConversionWorker();
// The same with each file going through `convert` instead of ConvertFileInProcess.
int ConversionWorkerWith(FileConversion convert);
// Converts the file of `page.inputPath`; true when every selected page that reached the
// save was written.
bool ConvertFile(PageContext& page);
// ConvertFile, then gives every page written the time the settings choose.
bool ConvertFileInProcess(PageContext& page);

}  // namespace quarlin::engine
