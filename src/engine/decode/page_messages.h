#pragma once
// What libtiff and FreeImage say while a page is decoded. Both libraries report through
// process-wide callbacks; the callbacks file each message under the thread that caused it, so
// the pipeline can tell that the page it is decoding came out damaged ("Image may be
// incomplete", libtiff read errors) and must not be written. Nothing reaches the terminal.

#include <string>
#include <vector>

namespace quarlin::engine {

// Installs the libtiff error and warning handlers and FreeImage's message callback; only the
// first call in the process does anything.
void InstallLibraryMessageHandlers();

// The current thread's record of the page being decoded.
struct PageReport {
  bool failed = false;  // an error was reported, or the page was refused
  std::string reason;   // the first error or refusal, for the debug lines
  int warnings = 0;     // warnings do not fail a page
  // What was left out of the page without failing it (a profile, a metadata block), and why;
  // the debug run shows these.
  std::vector<std::string> notes;
};

// Starts a fresh record for the current thread.
void BeginPageReport();
// Marks the page as failed; the first reason given is kept.
void FailPage(const std::string& reason);
// Records something left out of the page that does not fail it.
void NotePage(const std::string& note);
const PageReport& CurrentPageReport();
// Replaces the current thread's record (used to undo what a discarded attempt reported).
void RestorePageReport(const PageReport& saved);

}  // namespace quarlin::engine
