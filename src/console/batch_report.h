#pragma once
// The report of a batch: one JSON object a line for each page (JSON Lines), written as the
// files are done, so an interrupted batch leaves the report of what it did.

#include <fstream>
#include <string>

#include "engine/file_outcome.h"

namespace quarlin::console {

class BatchReport {
 public:
  // Opens (and empties) the report file; IsOpen() says whether that worked.
  explicit BatchReport(const std::string& path);
  bool IsOpen() const { return out_.is_open() && out_.good(); }
  // The lines of one file's pages.
  void Add(const engine::FileOutcome& file);

 private:
  std::ofstream out_;
};

// The line of one page, without the line feed.
std::string ReportLine(const std::string& input, const engine::PageOutcome& page);

}  // namespace quarlin::console
