#pragma once
// The conversion worker: converts every entry of the input file map, on one thread or several
// side by side, and reports only through the run status, the job's fileDone call and, in a
// console run, its own lines.
//
// ConvertFile and ConvertPageOf read nothing but their arguments, so they may run for
// different files, or for different pages of one file, on many threads at once; each thread
// then opens its own InputHandle.

#include "engine/decode/loading.h"
#include "engine/file_outcome.h"
#include "engine/page_context.h"
#include "engine/run_context.h"

namespace quarlin::engine {

// Thread procedure: start it after PrepareRunStatus(); returns 0. Hands the job's files out
// with their file counter and random number.
int ConversionWorker(const RunContext& run);

// Page `index` (0-based) of the open `input`, from its decoding to the save. A page that was
// not read keeps `previousOutputBitDepth` as its outcome's depth.
PageOutcome ConvertPageOf(const RunContext& run, const FileContext& file, InputHandle& input,
                          int index, int previousOutputBitDepth);

// A taken page through every step of the pipeline, ready for the encoder: sets the page's
// size, depth and output path as the save needs them.
Bitmap FinishPage(TakenPage taken, int pageCount, PageContext& page);

// Every selected page of the file. Converted when a page reached the save and every page that
// did was written; empty pages do not count against it.
FileOutcome ConvertFile(const RunContext& run, const FileContext& file);

// Converts one file of a run, filing its settled outcome and each page's.
using FileConversion = void (*)(const RunContext& run, const FileContext& file,
                                FileOutcome& outcome);
// The conversion in this process: the pages (reported in the run status), the settled
// outcome, then the time the settings choose on every page written.
void ConvertFileInProcess(const RunContext& run, const FileContext& file, FileOutcome& outcome);
// ConvertFileInProcess with up to `jobs` of the file's pages at once, for a process that
// converts this one file.
void ConvertFileSideBySide(const RunContext& run, const FileContext& file, FileOutcome& outcome,
                           int jobs);
// ConversionWorker with each file going through `convert` instead of ConvertFileInProcess.
int ConversionWorkerWith(const RunContext& run, FileConversion convert);

}  // namespace quarlin::engine
