#include "console/batch_report.h"

#include <nlohmann/json.hpp>

namespace quarlin::console {

BatchReport::BatchReport(const std::string& path)
    : out_(path, std::ios::binary | std::ios::trunc) {}

void BatchReport::Add(const engine::FileOutcome& file) {
  if (!out_.is_open()) return;
  for (const engine::PageOutcome& page : file.pages) out_ << ReportLine(file.input, page) << '\n';
  out_.flush();  // a line per page on disk as soon as the file is done
}

std::string ReportLine(const std::string& input, const engine::PageOutcome& page) {
  nlohmann::ordered_json line;
  line["input"] = input;
  line["page"] = page.page ? nlohmann::ordered_json(*page.page) : nlohmann::ordered_json(nullptr);
  line["output"] = page.output;
  line["status"] = std::string(engine::OutcomeName(page.outcome));
  if (page.outcome != engine::Outcome::kConverted) line["reason"] = page.reason;
  line["width"] = page.width;
  line["height"] = page.height;
  line["bytes"] = page.bytes;
  line["ms"] = page.ms;
  // File names need not be UTF-8: a byte that is not becomes U+FFFD instead of ending the run.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quarlin::console
