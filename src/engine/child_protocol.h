#pragma once
// What the desktop and its conversion child say to each other over their socket: the job of
// one file going in (the whole settings record, the job's output values, the file), and
// records coming back (progress messages, the outcome).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/file_outcome.h"
#include "engine/page_render.h"
#include "engine/run_context.h"
#include "settings/settings.h"

namespace quarlin::engine {

// One file for the child to convert, with everything the run needs to do it as the window's
// process would.
struct ChildJob {
  settings::Settings settings;
  std::string inputPath;
  std::string relativeSubfolder;
  std::string inputBaseFolder;
  std::string outputFolder;
  OutputValues output;
  std::int32_t randomNumber = 1;
  std::int32_t fileCounter = 1;
};

// The longest job a child accepts; the settings of a real run are a few kilobytes.
inline constexpr std::size_t kChildJobLimit = std::size_t{16} * 1024 * 1024;

std::string EncodeChildJob(const ChildJob& job);
// nullopt for bytes that are cut short, too long or carry more than one job.
std::optional<ChildJob> DecodeChildJob(std::string_view bytes);

// A page to render for the preview, and the page rendered, which the preview child sends
// back as its one answer.
std::string EncodeRenderRequest(const RenderRequest& request);
std::optional<RenderRequest> DecodeRenderRequest(std::string_view bytes);
std::string EncodeRenderedPage(const RenderedPage& page);
std::optional<RenderedPage> DecodeRenderedPage(std::string_view bytes);

// The child's records: a type byte, a 4-byte length and the payload.
enum class ChildRecord : char {
  kMessage = 'M',   // the run status message (the file being converted)
  kProgress = 'P',  // pages done and the part of the file done since the last one
  kOutcome = 'O',   // the file's settled outcome with its pages
};
std::string EncodeChildRecord(ChildRecord type, std::string_view payload);

struct ChildProgress {
  std::int32_t pages = 0;
  double part = 0;
};
std::string EncodeChildProgress(const ChildProgress& progress);
std::optional<ChildProgress> DecodeChildProgress(std::string_view bytes);

std::string EncodeFileOutcome(const FileOutcome& file);
std::optional<FileOutcome> DecodeFileOutcome(std::string_view bytes);
// Collects records from the bytes as they arrive.
class ChildRecordReader {
 public:
  void Append(std::string_view bytes) { pending_.append(bytes); }
  struct Record {
    ChildRecord type;
    std::string payload;
  };
  // The next complete record; nullopt until one has arrived whole.
  std::optional<Record> Next();
  // True when the bytes can never form a record (a length past the limit).
  bool Broken() const { return broken_; }

 private:
  std::string pending_;
  bool broken_ = false;
};

}  // namespace quarlin::engine
