// What the desktop and its conversion child exchange: the job of one file and the records
// coming back, byte for byte, and nothing read from bytes that are cut short or run over.

#include "engine/child_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace quarlin::engine {
namespace {

// Fills the job with values that differ from one another, so that swapped or dropped fields show
// up after the round trip. The settings start from the defaults, which also resets the program's
// shared settings.
ChildJob SampleJob() {
  ChildJob job;
  settings::ResetSettings(false);
  job.settings = settings::g_settings;
  job.settings.jpgQuality = 42;
  job.settings.imageGamma = 1.25f;
  job.settings.doWatermark = 1;
  // The count of 22 carries the text past its inner zero; without it the string would end after 16
  // characters.
  job.settings.text = std::string("two\nlines and a \0 zero", 22);
  job.inputPath = "/home/u/scan \xC3\xA4.tif";
  job.relativeSubfolder = "sub/";
  job.inputBaseFolder = "/home/u/";
  job.outputFolder = "/home/u/out/";
  job.output = {"jpg", 2, 24, 0x80, true};
  job.randomNumber = 777;
  job.fileCounter = 12;
  return job;
}

TEST(ChildProtocolTest, AJobArrivesAsItWasSent) {
  const ChildJob sent = SampleJob();
  const std::string bytes = EncodeChildJob(sent);
  const auto received = DecodeChildJob(bytes);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->settings.jpgQuality, 42);
  EXPECT_FLOAT_EQ(received->settings.imageGamma, 1.25f);
  EXPECT_EQ(received->settings.text, sent.settings.text);
  EXPECT_EQ(received->inputPath, sent.inputPath);
  EXPECT_EQ(received->relativeSubfolder, "sub/");
  EXPECT_EQ(received->inputBaseFolder, "/home/u/");
  EXPECT_EQ(received->outputFolder, "/home/u/out/");
  EXPECT_EQ(received->output.formatName, "jpg");
  EXPECT_EQ(received->output.formatCode, 2);
  EXPECT_EQ(received->output.bitDepth, 24);
  EXPECT_EQ(received->output.saveFlags, 0x80);
  EXPECT_TRUE(received->output.automaticDepth);
  EXPECT_EQ(received->randomNumber, 777);
  EXPECT_EQ(received->fileCounter, 12);
  // Every setting, not only those looked at: the same bytes once more.
  EXPECT_EQ(EncodeChildJob(*received), bytes);
}

TEST(ChildProtocolTest, BytesCutShortOrRunningOverAreNoJob) {
  const std::string bytes = EncodeChildJob(SampleJob());
  // Steps of seven bytes keep the loop short while still cutting the job at many places. The loop
  // may miss the last byte, so that cut is tested separately below.
  for (std::size_t length = 0; length < bytes.size(); length += 7) {
    EXPECT_FALSE(DecodeChildJob(bytes.substr(0, length))) << length;
  }
  EXPECT_FALSE(DecodeChildJob(bytes.substr(0, bytes.size() - 1)));
  EXPECT_FALSE(DecodeChildJob(bytes + "x"));
  // One byte above the limit is the smallest size that has to be refused for its length alone.
  EXPECT_FALSE(DecodeChildJob(std::string(kChildJobLimit + 1, '\0')));
}

TEST(ChildProtocolTest, TheOutcomeAndProgressComeBackWhole) {
  FileOutcome sent;
  sent.input = "/home/u/scan.tif";
  sent.outcome = Outcome::kFailed;
  sent.reason = "page 2: the strip is short";
  // The three pages cover a converted one, a failed one and a skipped one that has neither a page
  // number nor an output path, so the optional number is tested both set and unset.
  sent.pages.push_back({1, "/out/scan[1].jpg", Outcome::kConverted, "", 640, 480, 12345, 87});
  sent.pages.push_back({2, "/out/scan[2].jpg", Outcome::kFailed, "the strip is short", 0, 0, 0, 3});
  sent.pages.push_back({std::nullopt, "", Outcome::kSkipped, "the page is empty", 0, 0, 0, 0});
  const std::string bytes = EncodeFileOutcome(sent);
  const auto received = DecodeFileOutcome(bytes);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->input, sent.input);
  EXPECT_EQ(received->outcome, Outcome::kFailed);
  EXPECT_EQ(received->reason, sent.reason);
  ASSERT_EQ(received->pages.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    const PageOutcome& a = sent.pages[i];
    const PageOutcome& b = received->pages[i];
    EXPECT_EQ(a.page, b.page);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.reason, b.reason);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.ms, b.ms);
  }
  EXPECT_FALSE(DecodeFileOutcome(bytes.substr(0, bytes.size() - 1)));
  EXPECT_FALSE(DecodeFileOutcome(bytes + "x"));
  std::string badOutcome = bytes;
  // The input path comes first, after a four-byte length, and the outcome byte follows it. The
  // path here has 16 characters, so index 20 is overwritten.
  badOutcome[4 + sent.input.size()] = 9;  // no such outcome
  EXPECT_FALSE(DecodeFileOutcome(badOutcome));

  const auto progress = DecodeChildProgress(EncodeChildProgress({3, 0.75}));
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->pages, 3);
  EXPECT_DOUBLE_EQ(progress->part, 0.75);
  EXPECT_FALSE(DecodeChildProgress("abc"));
}

TEST(ChildProtocolTest, RecordsAreTakenWholeHoweverTheBytesArrive) {
  const std::string stream = EncodeChildRecord(ChildRecord::kMessage, "/home/u/a.tif") +
                             EncodeChildRecord(ChildRecord::kOutcome, "1") +
                             EncodeChildRecord(ChildRecord::kMessage, "");
  // Single bytes and groups of three split the records in their heads and payloads; the last size
  // delivers the whole stream at once.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, stream.size()}) {
    SCOPED_TRACE(chunk);
    ChildRecordReader reader;
    std::vector<ChildRecordReader::Record> records;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      // substr shortens the last piece by itself when fewer than chunk bytes are left.
      reader.Append(std::string_view(stream).substr(at, chunk));
      while (auto record = reader.Next()) records.push_back(*record);
    }
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].type, ChildRecord::kMessage);
    EXPECT_EQ(records[0].payload, "/home/u/a.tif");
    EXPECT_EQ(records[1].type, ChildRecord::kOutcome);
    EXPECT_EQ(records[1].payload, "1");
    // A record with an empty payload still counts as a record and must not be taken for missing
    // data.
    EXPECT_EQ(records[2].payload, "");
    EXPECT_FALSE(reader.Broken());
  }
  // A length no child sends: the stream is given up.
  ChildRecordReader reader;
  // One type byte and four length bytes, with no payload after them. In either byte order the
  // length is at least 2,147,483,647, so the reader has to refuse it from the head alone instead
  // of waiting for the rest.
  reader.Append(std::string("M\xFF\xFF\xFF\x7F", 5));
  EXPECT_FALSE(reader.Next());
  // Next also returns nothing while a record is incomplete; only Broken tells that the stream
  // cannot go on.
  EXPECT_TRUE(reader.Broken());
}

}  // namespace
}  // namespace quarlin::engine
