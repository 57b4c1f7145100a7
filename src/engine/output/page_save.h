#pragma once
// Writing a finished page: to a temporary file beside the target, renamed over the target
// only once the save has succeeded, so a failed save leaves no file and an existing file as it
// was. A target that is the input file itself is never written.

#include <FreeImage.h>

#include <cstdio>
#include <functional>
#include <string>

namespace quarlin::engine {

struct SaveRequest {
  std::string target;       // the output path
  std::string inputPath;    // never overwritten
  std::string createBelow;  // an output folder below which missing folders are made; "" none
  int formatCode = 0;
  int flags = 0;
};

// True when the page is in place at `request.target`; otherwise `problem` says why.
bool SavePage(FIBITMAP* picture, const SaveRequest& request, std::string& problem);

// The bytes SavePage would write for `picture`, made in memory; false with `problem` when the
// encoder could not produce them.
bool EncodePage(FIBITMAP* picture, int formatCode, int flags, std::string& bytes,
                std::string& problem);

// Writes a page's file by calling `write` with the temporary file as a buffered stream, with
// every check and the atomic replacement SavePage makes; `write` returns false when it could
// not produce the page (it may say why in `problem` first).
using PageWriter = std::function<bool(std::FILE*)>;
bool SaveThrough(const SaveRequest& request, const PageWriter& write, std::string& problem);

// True when `a` and `b` name the same existing file (also through links).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace quarlin::engine
