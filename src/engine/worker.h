#pragma once
// The conversion worker: converts every entry of the input file map on its own thread and
// reports only through the run status (and, in a console debug run, its own lines).
//
// ConvertFile and ConvertPageOf read nothing but their arguments, so they may run for
// different files, or for different pages of one file, on many threads at once; each thread
// then opens its own InputHandle.

#include <string>
#include <vector>

#include "engine/decode/loading.h"
#include "engine/page_context.h"
#include "engine/run_context.h"

namespace quarlin::engine {

// Thread procedure: start it after PrepareRunStatus(); returns 0. Hands the job's files out
// one after the other, each with its file counter and random number.
int ConversionWorker(const RunContext& run);

struct PageOutcome {
  bool reachedSave = false;  // the page was read and went through the steps
  bool written = false;
  bool empty = false;      // a page of no pixels: skipped, neither written nor lost
  int outputBitDepth = 0;  // what the next page's "%bpp%" shows before its own depth is known
  std::string outputPath;  // "" when the page was not read
};

// Page `index` (0-based) of the open `input`, from its decoding to the save.
PageOutcome ConvertPageOf(const RunContext& run, const FileContext& file, InputHandle& input,
                          int index, int previousOutputBitDepth);

struct FileOutcome {
  bool converted = false;            // every selected page that reached the save was written
  std::vector<std::string> written;  // in page order
};

FileOutcome ConvertFile(const RunContext& run, const FileContext& file);

}  // namespace quarlin::engine
