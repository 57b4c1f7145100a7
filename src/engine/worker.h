#pragma once
// The conversion worker: converts every entry of the input file map on its own thread and
// reports only through the run status (and, in a console debug run, its own lines).

#include "engine/bitmap.h"

namespace quarlin::engine {

struct PageContext;
struct FileOutcome;
struct InputHandle;

// Thread procedure: start it after PrepareRunStatus(); returns 0.
int ConversionWorker();
// Converts the file of `page.inputPath`; true when every selected page that reached the
// save was written.
bool ConvertFile(PageContext& page);

// A decoded page of `input` taken through every step of the pipeline with the current
// settings, ready for the encoder; sets the page's size and output path as the save needs them.
Bitmap FinishPage(Bitmap picture, const InputHandle& input, int pageCount, PageContext& page);

// Converts one file of a run, filing its settled outcome and each page's.
using FileConversion = void (*)(PageContext& page, FileOutcome& file);
// The conversion in this process: the pages, the settled outcome, then the time the settings
// choose on every page written.
void ConvertFileInProcess(PageContext& page, FileOutcome& file);
// ConversionWorker with each file going through `convert` instead of ConvertFileInProcess.
int ConversionWorkerWith(FileConversion convert);

}  // namespace quarlin::engine
