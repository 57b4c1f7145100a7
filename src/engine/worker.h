#pragma once
// The conversion worker: converts every entry of the input file map on its own thread and
// reports only through the run status (and, in a console debug run, its own lines).

namespace quarlin::engine {

// Thread procedure: start it after PrepareRunStatus(); returns 0.
int ConversionWorker();
// Converts the file of `page.inputPath`; true when every selected page that reached the
// save was written.
struct PageContext;
bool ConvertFile(PageContext& page);

}  // namespace quarlin::engine
