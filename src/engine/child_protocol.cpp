/*
 * Turns jobs, render requests, progress and results into flat byte strings and back. Writer and
 * Reader handle single numbers and length-prefixed texts, and EachSetting walks the settings table
 * with either of them. The bytes carry no field names or version, so each encoder and its decoder
 * must handle the same fields, in the same order and with the same widths. Decoders give nullopt
 * when bytes run out or are left over. Records are framed by EncodeChildRecord and put together
 * again by ChildRecordReader, however the stream splits them.
 */
#include "engine/child_protocol.h"

#include <cstring>

namespace quarlin::engine {

namespace {

// Holds for a record's payload on both sides: EncodeChildRecord cuts to it, and ChildRecordReader
// treats a greater length as broken.
inline constexpr std::uint32_t kRecordLimit = 1024 * 1024;

class Writer {
 public:
  // Copies the value's memory as it is, in the machine's own byte order. The size of T becomes
  // part of the format, which is why callers cast enums and flags to fixed-width types.
  template <typename T>
  void Number(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out_.append(bytes, sizeof(T));
  }
  // The length is counted in bytes and nothing ends the text, so it may hold zero bytes; "abc"
  // takes 4 + 3 = 7 bytes.
  void Text(std::string_view text) {
    Number(static_cast<std::uint32_t>(text.size()));
    out_.append(text);
  }
  // Moves the buffer out, so this is the last call on a writer.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Only views the bytes, so their owner must outlive it and leave them unchanged while it reads.
// After a failed read the whole decode has to be given up, since Text may already have consumed
// the length.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool Number(T& value) {
    if (bytes_.size() < sizeof(T)) return false;
    // memcpy rather than a cast, because a number after a text can start at any address.
    std::memcpy(&value, bytes_.data(), sizeof(T));
    bytes_.remove_prefix(sizeof(T));
    return true;
  }
  bool Text(std::string& text) {
    std::uint32_t length = 0;
    // The length is checked against the bytes that are left before anything is copied, so a false
    // length cannot cause a huge allocation.
    if (!Number(length) || bytes_.size() < length) return false;
    text.assign(bytes_.substr(0, length));
    bytes_.remove_prefix(length);
    return true;
  }
  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// Every setting in table order, each by its storage: the child is the same program, so the
// table is the same on both sides.
template <typename Visit>
bool EachSetting(settings::Settings& record, Visit&& visit) {
  for (const settings::SettingDescriptor& d : settings::SettingTable()) {
    bool ok = true;
    // A new storage kind needs its own case here: ok starts as true, so without one the setting
    // would be passed over in both directions.
    switch (settings::StorageOf(d.type)) {
      case settings::Storage::Int8: ok = visit.Number(settings::Int8Field(record, d)); break;
      case settings::Storage::Int32: ok = visit.Number(settings::Int32Field(record, d)); break;
      case settings::Storage::Float: ok = visit.Number(settings::FloatField(record, d)); break;
      case settings::Storage::String: ok = visit.Text(settings::StringField(record, d)); break;
    }
    // Settings read before the failure have already been stored in the record, so callers drop the
    // record as a whole.
    if (!ok) return false;
  }
  return true;
}

// The writer seen through the reader's interface, so one walk serves both directions.
struct WriteVisit {
  // Reporting success each time keeps EachSetting going to the end of the table when it writes.
  Writer& writer;
  template <typename T>
  bool Number(T& value) {
    writer.Number(value);
    return true;
  }
  bool Text(std::string& text) {
    writer.Text(text);
    return true;
  }
};

}  // namespace

std::string EncodeChildJob(const ChildJob& job) {
  Writer writer;
  // A copy, because EachSetting takes a record it may change; writing only reads from it.
  settings::Settings record = job.settings;
  WriteVisit visit{writer};
  EachSetting(record, visit);
  // DecodeChildJob has the same list. Two texts swapped on one side would still decode, but into
  // the wrong fields.
  for (const std::string* text : {&job.inputPath, &job.relativeSubfolder, &job.inputBaseFolder,
                                  &job.outputFolder, &job.output.formatName}) {
    writer.Text(*text);
  }
  writer.Number(static_cast<std::int32_t>(job.output.formatCode));
  writer.Number(static_cast<std::int32_t>(job.output.bitDepth));
  writer.Number(static_cast<std::int32_t>(job.output.saveFlags));
  writer.Number(static_cast<std::uint8_t>(job.output.automaticDepth ? 1 : 0));
  writer.Number(job.randomNumber);
  writer.Number(job.fileCounter);
  return writer.Take();
}

std::optional<ChildJob> DecodeChildJob(std::string_view bytes) {
  if (bytes.size() > kChildJobLimit) return std::nullopt;
  Reader reader(bytes);
  ChildJob job;
  if (!EachSetting(job.settings, reader)) return std::nullopt;
  for (std::string* text : {&job.inputPath, &job.relativeSubfolder, &job.inputBaseFolder,
                            &job.outputFolder, &job.output.formatName}) {
    if (!reader.Text(*text)) return std::nullopt;
  }
  // Read into locals of exactly the widths that were written, then assigned to the output fields.
  std::int32_t formatCode = 0, bitDepth = 0, saveFlags = 0;
  std::uint8_t automaticDepth = 0;
  // The reads run from left to right and stop at the first failure, so their order here is the
  // order of the bytes. AtEnd comes last to refuse anything after the job.
  if (!reader.Number(formatCode) || !reader.Number(bitDepth) || !reader.Number(saveFlags) ||
      !reader.Number(automaticDepth) || !reader.Number(job.randomNumber) ||
      !reader.Number(job.fileCounter) || !reader.AtEnd()) {
    return std::nullopt;
  }
  job.output.formatCode = formatCode;
  job.output.bitDepth = bitDepth;
  job.output.saveFlags = saveFlags;
  job.output.automaticDepth = automaticDepth != 0;
  return job;
}

std::string EncodeChildProgress(const ChildProgress& progress) {
  Writer writer;
  // Four bytes of page count, then the double.
  writer.Number(progress.pages);
  writer.Number(progress.part);
  return writer.Take();
}

std::optional<ChildProgress> DecodeChildProgress(std::string_view bytes) {
  Reader reader(bytes);
  ChildProgress progress;
  if (!reader.Number(progress.pages) || !reader.Number(progress.part) || !reader.AtEnd()) {
    return std::nullopt;
  }
  return progress;
}

std::string EncodeFileOutcome(const FileOutcome& file) {
  Writer writer;
  writer.Text(file.input);
  writer.Number(static_cast<std::uint8_t>(file.outcome));
  writer.Text(file.reason);
  // The count goes first, as it is all that tells the decoder where the pages end.
  writer.Number(static_cast<std::uint32_t>(file.pages.size()));
  for (const PageOutcome& page : file.pages) {
    // The flag tells a page without a number from page 0; the number is written either way, so the
    // layout stays the same.
    writer.Number(static_cast<std::uint8_t>(page.page ? 1 : 0));
    writer.Number(static_cast<std::int32_t>(page.page.value_or(0)));
    writer.Text(page.output);
    writer.Number(static_cast<std::uint8_t>(page.outcome));
    writer.Text(page.reason);
    writer.Number(static_cast<std::int32_t>(page.width));
    writer.Number(static_cast<std::int32_t>(page.height));
    writer.Number(page.bytes);
    writer.Number(page.ms);
  }
  return writer.Take();
}

namespace {

// Accepts only the outcomes listed here. A new one must be added, or DecodeFileOutcome refuses
// every file or page that carries it.
bool OutcomeFrom(std::uint8_t code, Outcome& outcome) {
  for (const Outcome known : {Outcome::kConverted, Outcome::kFailed, Outcome::kSkipped}) {
    if (code == static_cast<std::uint8_t>(known)) {
      outcome = known;
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<FileOutcome> DecodeFileOutcome(std::string_view bytes) {
  Reader reader(bytes);
  FileOutcome file;
  std::uint8_t outcome = 0;
  std::uint32_t count = 0;
  if (!reader.Text(file.input) || !reader.Number(outcome) || !OutcomeFrom(outcome, file.outcome) ||
      !reader.Text(file.reason) || !reader.Number(count)) {
    return std::nullopt;
  }
  // Nothing is reserved from the count: one that is too high just fails at the first page whose
  // bytes are missing.
  for (std::uint32_t i = 0; i < count; ++i) {
    PageOutcome page;
    std::uint8_t numbered = 0, pageOutcome = 0;
    std::int32_t number = 0, width = 0, height = 0;
    if (!reader.Number(numbered) || !reader.Number(number) || !reader.Text(page.output) ||
        !reader.Number(pageOutcome) || !OutcomeFrom(pageOutcome, page.outcome) ||
        !reader.Text(page.reason) || !reader.Number(width) || !reader.Number(height) ||
        !reader.Number(page.bytes) || !reader.Number(page.ms)) {
      return std::nullopt;
    }
    if (numbered != 0) page.page = number;
    page.width = width;
    page.height = height;
    file.pages.push_back(std::move(page));
  }
  if (!reader.AtEnd()) return std::nullopt;
  return file;
}

std::string EncodeRenderRequest(const RenderRequest& request) {
  Writer writer;
  // Copied for EachSetting, as in EncodeChildJob.
  settings::Settings record = request.settings;
  WriteVisit visit{writer};
  EachSetting(record, visit);
  for (const std::string* text : {&request.inputPath, &request.outputFolder, &request.formatName}) {
    writer.Text(*text);
  }
  writer.Number(request.page);
  writer.Number(request.randomNumber);
  writer.Number(request.fileCounter);
  return writer.Take();
}

std::optional<RenderRequest> DecodeRenderRequest(std::string_view bytes) {
  // Render requests share the job's size limit, as they carry the same settings record.
  if (bytes.size() > kChildJobLimit) return std::nullopt;
  Reader reader(bytes);
  RenderRequest request;
  if (!EachSetting(request.settings, reader)) return std::nullopt;
  for (std::string* text : {&request.inputPath, &request.outputFolder, &request.formatName}) {
    if (!reader.Text(*text)) return std::nullopt;
  }
  if (!reader.Number(request.page) || !reader.Number(request.randomNumber) ||
      !reader.Number(request.fileCounter) || !reader.AtEnd()) {
    return std::nullopt;
  }
  return request;
}

std::string EncodeRenderedPage(const RenderedPage& page) {
  Writer writer;
  // The page's bytes travel as a text too, which works because texts are counted and not ended by
  // a zero.
  for (const std::string* text : {&page.bytes, &page.outputPath, &page.problem}) {
    writer.Text(*text);
  }
  for (const std::int32_t number : {page.width, page.height, page.page, page.pageCount}) {
    writer.Number(number);
  }
  writer.Number(static_cast<std::uint8_t>(page.pageChoosable ? 1 : 0));
  return writer.Take();
}

std::optional<RenderedPage> DecodeRenderedPage(std::string_view bytes) {
  Reader reader(bytes);
  RenderedPage page;
  for (std::string* text : {&page.bytes, &page.outputPath, &page.problem}) {
    if (!reader.Text(*text)) return std::nullopt;
  }
  // Pointers, so that each number lands in its field; the encoder's list of plain copies would not
  // do here.
  for (std::int32_t* number : {&page.width, &page.height, &page.page, &page.pageCount}) {
    if (!reader.Number(*number)) return std::nullopt;
  }
  std::uint8_t choosable = 0;
  if (!reader.Number(choosable) || !reader.AtEnd()) return std::nullopt;
  page.pageChoosable = choosable != 0;
  return page;
}

std::string EncodeChildRecord(ChildRecord type, std::string_view payload) {
  Writer writer;
  // The type takes one byte, which Next counts as part of the head.
  writer.Number(static_cast<char>(type));
  writer.Text(payload.substr(0, kRecordLimit));
  return writer.Take();
}

// One read may bring several records or only part of one, so call this after each Append until it
// gives nullopt. Once broken, it stays so.
std::optional<ChildRecordReader::Record> ChildRecordReader::Next() {
  if (broken_) return std::nullopt;
  // The reader moves over a view and pending_ itself is untouched, so an incomplete record is
  // simply read again from its start on the next call.
  Reader reader(pending_);
  char type = 0;
  std::uint32_t length = 0;
  if (!reader.Number(type) || !reader.Number(length)) return std::nullopt;
  // Tested before waiting for the payload; otherwise a senseless length would keep the buffer
  // growing.
  if (length > kRecordLimit) {
    broken_ = true;
    return std::nullopt;
  }
  constexpr std::size_t kHead = sizeof(char) + sizeof(std::uint32_t);
  // The head is 1 + 4 = 5 bytes, so a 12-byte payload needs 17 bytes to be pending.
  if (pending_.size() < kHead + length) return std::nullopt;
  // The type byte is not checked here, so the caller must expect values outside the enum;
  // ConvertFileInChild passes over them. The payload is copied out before the erase below removes
  // it.
  Record record{static_cast<ChildRecord>(type), pending_.substr(kHead, length)};
  pending_.erase(0, kHead + length);
  return record;
}

}  // namespace quarlin::engine
