// Converts every file of the outside corpus with the default settings and compares each page
// with ImageMagick's decode of the same page, made here and now.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/engine_test_setup.h"
#include "engine/page_context.h"
#include "engine/tiff_fixtures.h"
#include "engine/worker.h"
#include "support/test_support.h"

extern char** environ;

namespace quarlin::engine {
namespace {

namespace fs = std::filesystem;

// Pages this program converts differently from ImageMagick on purpose.
// clang-format off
const std::map<std::string, std::string> kKeptDifferences = {
  {"valid/itiff__libtiffpic_caspian.tif",
   "64-bit floating-point samples far above 1.0: ImageMagick clips them all to white"},
  {"valid/libtiff__test_float64_predictor2_be_lzw.tif",
   "64-bit floating-point samples above 1.0: ImageMagick clips them all to white"},
  {"valid/itiff__libtiffpic_dscf0013.tif",
   "uncompressed 2x1-subsampled YCbCr: ImageMagick 6 reads the samples as if not subsampled "
   "and shows stripes; libtiff's YCbCr conversion gives the photograph"},
  {"valid/itiff__seq-3c-24b-contig-27b9f8ce.tiff",
   "24-bit samples written most significant byte first in a little-endian file; libtiff, and "
   "so this program, read them in the file's byte order, and ImageMagick 6 misreads every "
   "24-bit sample (see kReferenceFiles)"},
  {"valid/itiff__seq-1c-24b-miniswhite-072a9dc9.tiff",
   "24-bit samples written most significant byte first in a little-endian file (as above)"},
  {"valid/libtiff__minisblack-2c-8b-alpha.tiff",
   "planar grey with associated alpha: ImageMagick 6 mixes the alpha plane into green; the "
   "program divides the alpha out and writes the grey"},
  {"valid/libtiff__ojpeg_chewey_subsamp21_multi_strip.tiff",
   "old-style JPEG: ImageMagick 6 hands libtiff's YCbCr samples on as RGB (a green and pink "
   "picture); the program's re-decoded stream shows the photograph"},
  {"valid/vips__ojpeg-strip.tif",
   "old-style JPEG: ImageMagick 6 shows the YCbCr samples as RGB (as above)"},
  {"valid/libtiff__testfax3_bug54_1dnoEOL.tif",
   "CCITT G3 without end-of-line codes: libtiff 4.5 fails every strip of it (premature EOL) "
   "and ImageMagick draws what it got regardless; the program does not write a page it could "
   "not decode"},
  {"valid/itiff__predictor-3-rgb-f32.tif",
   "floating-point RGB is tone-mapped with Drago's operator, which works on luminance and "
   "shifts hues on this gradient (rank correlation 0.57); ImageMagick shows the linear values, "
   "which the samples match"},
  {"valid/itiff__12bit.cropped.rgb.tiff",
   "12-bit RGB whose samples reach only 27 of 4095: scaled linearly, as ImageMagick writes it "
   "too, the page is black; the comparison stretches ImageMagick's decode to its own range"},
  {"valid/itiff__seq-1c-i32-99fddec2.tiff",
   "32-bit signed samples from -128 to 127: ImageMagick keeps 16 bits of them, two levels"},
  {"valid/itiff__seq-3c-i8-d7550ce4.tiff",
   "a 16x16 saw-tooth of full-range steps: the JPEG's own loss keeps it near 26 dB; the "
   "samples decode to ImageMagick's values, offset for their sign"},
  {"valid/itiff__seq-4c-16b-cmyk-c6e52592.tiff",
   "16-bit CMYK with less than 2% ink: the page is white to within two 8-bit levels, which no "
   "stretch of the JPEG can bring back to ImageMagick's 16-bit stretch"},
};
// Kept differences whose pages are rightly not written: the decoder reported them damaged.
const std::set<std::string> kDeliberatelyNotWritten = {
  "valid/libtiff__testfax3_bug54_1dnoEOL.tif",
};
// Pages ImageMagick 6 misreads, compared with its decode of the same picture stored at
// another depth: it reads 24-bit samples out of step (13.7 dB between its own 8- and 24-bit
// decodes of the same flower).
const std::map<std::string, std::string> kReferenceFiles = {
  {"valid/itiff__libtiffpic_flower-minisblack-24.tif",
   "valid/itiff__libtiffpic_flower-minisblack-16.tif"},
  {"valid/itiff__libtiffpic_flower-rgb-contig-24.tif",
   "valid/itiff__libtiffpic_flower-rgb-contig-08.tif"},
  {"valid/itiff__libtiffpic_flower-rgb-planar-24.tif",
   "valid/itiff__libtiffpic_flower-rgb-planar-08.tif"},
};
// Pages that do not yet come out as ImageMagick decodes them. They are open defects, kept
// here so that the rest of the corpus guards against regressions; each must still end cleanly.
// None are known now.
const std::map<std::string, std::string> kNotYetMatching = {};
// clang-format on

struct ManifestRow {
  std::string file;  // relative to the corpus folder
  std::string category;
  int pages = 0;
  std::map<std::string, std::string> fields;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) out.push_back(field);
  return out;
}

std::vector<ManifestRow> ReadManifest(const std::string& corpus) {
  std::ifstream in(corpus + "/MANIFEST.tsv");
  std::string line;
  std::vector<std::string> header;
  std::vector<ManifestRow> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = SplitTabs(line);
    if (header.empty()) {
      header = cells;
      continue;
    }
    ManifestRow row;
    for (std::size_t i = 0; i < cells.size() && i < header.size(); ++i)
      row.fields[header[i]] = cells[i];
    row.file = row.fields["file"];
    row.category = row.fields["category"];
    row.pages = std::atoi(row.fields["pages"].c_str());
    rows.push_back(row);
  }
  return rows;
}

// The value of a per-page manifest field for page `index`: one value for all pages, or a
// ";"-separated list in page order.
std::string PageField(const ManifestRow& row, const std::string& name, int index) {
  const std::string value = row.fields.at(name);
  if (value.find(';') == std::string::npos) return value;
  std::stringstream stream(value);
  std::string part;
  for (int i = 0; std::getline(stream, part, ';'); ++i) {
    if (i == index) return part;
  }
  return {};
}

// Runs ImageMagick on one page, without a shell; false when it cannot decode it.
// Rescaled pages are stretched to their own range before ImageMagick quantizes them to 8 bits.
bool ImageMagickPage(const std::string& input, int index, const std::vector<std::string>& fixes,
                     bool stretch, const std::string& png) {
  const std::string source = input + "[" + std::to_string(index) + "]";
  const std::string target = "PNG24:" + png;
  std::vector<std::string> args = {"convert", source, "-alpha", "off"};
  args.insert(args.end(), fixes.begin(), fixes.end());
  if (stretch) args.push_back("-auto-level");
  args.push_back(target);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "convert", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // A decoder that never ends must not hold up the test: it is given two minutes.
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited > 1200) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(png);
}

struct Comparison {
  bool sameSize = false;
  double psnr = 0.0;
  double correlation = 0.0;
  double rankCorrelation = 0.0;
};

// Ranks of the values, ties sharing their mean rank.
std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) ++j;
    const double mean = (static_cast<double>(i) + static_cast<double>(j)) / 2.0;
    for (std::size_t k = i; k <= j; ++k) ranks[order[k]] = mean;
    i = j + 1;
  }
  return ranks;
}

double Pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sa += a[i];
    sb += b[i];
    saa += a[i] * a[i];
    sbb += b[i] * b[i];
    sab += a[i] * b[i];
  }
  const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  if (va <= 1e-9 && vb <= 1e-9) return 1.0;
  if (va <= 1e-9 || vb <= 1e-9) return 0.0;
  return (sab - sa * sb / n) / std::sqrt(va * vb);
}

Comparison Compare(FIBITMAP* ours, FIBITMAP* theirs) {
  Comparison result;
  const unsigned width = FreeImage_GetWidth(ours), height = FreeImage_GetHeight(ours);
  if (width != FreeImage_GetWidth(theirs) || height != FreeImage_GetHeight(theirs)) return result;
  result.sameSize = true;
  const Bitmap a(FreeImage_ConvertTo24Bits(ours));
  const Bitmap b(FreeImage_ConvertTo24Bits(theirs));
  double squared = 0.0;
  const double count = static_cast<double>(width) * height;
  std::vector<double> lightA, lightB;
  lightA.reserve(static_cast<std::size_t>(count));
  lightB.reserve(static_cast<std::size_t>(count));
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* pa = FreeImage_GetScanLine(a.get(), static_cast<int>(y));
    const BYTE* pb = FreeImage_GetScanLine(b.get(), static_cast<int>(y));
    for (unsigned x = 0; x < width * 3; x += 3) {
      double la = 0.0, lb = 0.0;
      for (unsigned c = 0; c < 3; ++c) {
        const double d = static_cast<double>(pa[x + c]) - pb[x + c];
        squared += d * d;
        la += pa[x + c];
        lb += pb[x + c];
      }
      lightA.push_back(la);
      lightB.push_back(lb);
    }
  }
  const double mse = squared / (count * 3);
  result.psnr = mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
  // Pearson's correlation does not change when either picture is stretched to its own range;
  // the rank correlation does not change under any rising curve either, such as the tone
  // mapping of deep colour pages.
  result.correlation = Pearson(lightA, lightB);
  result.rankCorrelation = Pearson(Ranks(lightA), Ranks(lightB));
  return result;
}

// Pages whose samples are deeper than 8 bits are rescaled or tone-mapped by both programs,
// each its own way: they are compared by correlation (linear, or of ranks where the program
// tone-maps), the rest by PSNR.
bool IsRescaled(const ManifestRow& row, int index) {
  const std::string bits = PageField(row, "bits_per_sample", index);
  const std::string format = PageField(row, "sample_format", index);
  return std::atoi(bits.c_str()) > 8 || format.find("IEEE") != std::string::npos || format == "3";
}

// ImageMagick 6 reads two kinds of page unlike libtiff and the TIFF rules; its decode is put
// right before the comparison:
//  - signed samples it takes as unsigned bits, so -128 shows brighter than 127; adding half
//    the range modulo the range gives the order-keeping form this program writes (only
//    one-sample 16-bit pages it reads right);
//  - min-is-white pages of other than 1 or 8 bits it does not invert, so 0 shows black.
std::vector<std::string> ReferenceFixes(const ManifestRow& row, int index) {
  std::vector<std::string> fixes;
  const std::string bits = PageField(row, "bits_per_sample", index);
  const bool readRight =
      bits == "16" && std::atoi(PageField(row, "samples_per_pixel", index).c_str()) == 1;
  // LogL and LogLuv pages are signed too, but come out of libtiff's own colour conversion.
  const std::string photometric = PageField(row, "photometric", index);
  const bool logLuv = photometric == "logl" || photometric == "logluv";
  if (PageField(row, "sample_format", index) == "int" && !readRight && !logLuv) {
    fixes.insert(fixes.end(), {"-evaluate", "AddModulus", "50%"});
  }
  if (photometric == "miniswhite" && bits != "1" && bits != "8") {
    fixes.push_back("-negate");
  }
  return fixes;
}

// The "%filename%" token keeps the input's own letter case.
std::string OutputStem(const std::string& file) { return fs::path(file).stem().string(); }

class CorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corpus_ = QUARLIN_CORPUS_DIR;
    // The corpus is part of the repository: without it the test fails instead of passing
    // without having looked at a file.
    ASSERT_TRUE(fs::exists(corpus_ + "/MANIFEST.tsv")) << "no corpus at " << corpus_;
    run_ = test::PrepareJpegRun(out_.path().string());
    // Every page is named by its number, so each output can be found again.
    run_.settings.filenameMask = "%filename%-p%frame%.%ext%";
    rows_ = ReadManifest(corpus_);
  }

  // Runs `task` over the rows of one category on several threads.
  template <typename Task>
  void ForEachRow(const std::string& category, Task task) {
    std::vector<const ManifestRow*> selected;
    for (const ManifestRow& row : rows_) {
      if (row.category == category) selected.push_back(&row);
    }
    ASSERT_FALSE(selected.empty());
    std::atomic<std::size_t> next{0};
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2U, 8U);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::size_t i = next++; i < selected.size(); i = next++) task(*selected[i]);
      });
    }
    for (std::thread& thread : pool) thread.join();
  }

  void Fail(const std::string& text) {
    std::lock_guard guard(lock_);
    failures_.push_back(text);
  }

  std::string corpus_;
  test::TempDir out_;
  test::TempDir decoded_;
  std::vector<ManifestRow> rows_;
  RunContext run_;
  std::mutex lock_;
  std::vector<std::string> failures_;
};

// A file lost from the repository would only shrink what the other tests look at.
TEST_F(CorpusTest, EveryListedFileIsPresentWithItsSizeAndSource) {
  std::set<std::string> sourced;
  std::ifstream sources(corpus_ + "/SOURCES");
  ASSERT_TRUE(sources) << "no SOURCES beside the MANIFEST in " << corpus_;
  std::string line;
  std::getline(sources, line);  // the header
  while (std::getline(sources, line)) {
    const std::vector<std::string> cells = SplitTabs(line);
    ASSERT_EQ(cells.size(), 5u) << "SOURCES: " << line;
    EXPECT_FALSE(cells[4].empty()) << cells[0] << " has no licence in SOURCES";
    sourced.insert(cells[0]);
  }
  ASSERT_FALSE(rows_.empty());
  for (const ManifestRow& row : rows_) {
    const std::string path = corpus_ + "/" + row.file;
    ASSERT_TRUE(fs::is_regular_file(path)) << row.file << " is listed but missing";
    EXPECT_EQ(std::to_string(fs::file_size(path)), row.fields.at("size_bytes")) << row.file;
    EXPECT_EQ(sourced.count(row.file), 1u) << row.file << " has no row in SOURCES";
  }
  EXPECT_EQ(sourced.size(), rows_.size()) << "SOURCES names files the MANIFEST does not list";
}

TEST_F(CorpusTest, ValidFilesMatchImageMagick) {
  std::atomic<int> comparedPages{0};
  ForEachRow("valid", [&](const ManifestRow& row) {
    const std::string input = corpus_ + "/" + row.file;
    FileContext file;
    file.inputPath = input;
    const bool converted = ConvertFile(run_, file).outcome == Outcome::kConverted;
    const auto kept = kKeptDifferences.find(row.file);
    for (int i = 0; i < std::max(1, row.pages); ++i) {
      const std::string ours =
          out_ / (OutputStem(row.file) + "-p" + std::to_string(i + 1) + ".jpg");
      const std::string png = decoded_ / (OutputStem(row.file) + "-" + std::to_string(i) + ".png");
      const auto sibling = kReferenceFiles.find(row.file);
      const std::string reference =
          sibling != kReferenceFiles.end() ? corpus_ + "/" + sibling->second : input;
      const bool theirsDecoded =
          ImageMagickPage(reference, i, ReferenceFixes(row, i), IsRescaled(row, i), png);
      const bool oursWritten = fs::exists(ours);
      if (kNotYetMatching.count(row.file) != 0) continue;
      if (kept != kKeptDifferences.end()) {
        // A kept difference is about the pixels: the page itself must still be written.
        if (!oursWritten && kDeliberatelyNotWritten.count(row.file) == 0) {
          Fail(row.file + " page " + std::to_string(i + 1) + ": no JPEG written");
        }
        continue;
      }
      if (!theirsDecoded) continue;  // only has to end cleanly
      if (!oursWritten) {
        Fail(row.file + " page " + std::to_string(i + 1) + ": no JPEG written" +
             (converted ? "" : " (file not converted)"));
        continue;
      }
      const Bitmap a = test::LoadPicture(ours);
      const Bitmap b = test::LoadPicture(png);
      if (!a || !b) {
        Fail(row.file + " page " + std::to_string(i + 1) + ": cannot read the pictures back");
        continue;
      }
      const Comparison c = Compare(a.get(), b.get());
      ++comparedPages;
      std::ostringstream what;
      what << row.file << " page " << i + 1 << ": ";
      if (!c.sameSize) {
        what << "size " << FreeImage_GetWidth(a.get()) << "x" << FreeImage_GetHeight(a.get())
             << " against " << FreeImage_GetWidth(b.get()) << "x" << FreeImage_GetHeight(b.get());
        Fail(what.str());
      } else if (IsRescaled(row, i) ? std::max(c.correlation, c.rankCorrelation) < 0.9
                                    : c.psnr < 30.0) {
        what << "PSNR " << c.psnr << " dB, correlation " << c.correlation << ", rank correlation "
             << c.rankCorrelation;
        Fail(what.str());
      }
    }
  });
  std::ostringstream all;
  for (const std::string& f : failures_) all << f << "\n";
  EXPECT_TRUE(failures_.empty()) << failures_.size() << " pages differ:\n" << all.str();
  EXPECT_GT(comparedPages.load(), 0);
}

TEST_F(CorpusTest, MalformedFilesEndCleanly) {
  std::atomic<int> ended{0};
  ForEachRow("malformed", [&](const ManifestRow& row) {
    FileContext file;
    file.inputPath = corpus_ + "/" + row.file;
    (void)ConvertFile(run_, file);  // converted or not: it only has to come back
    ++ended;
  });
  EXPECT_GT(ended.load(), 0);
  // Nothing half-written is left behind.
  for (const auto& entry : fs::directory_iterator(out_.path())) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

}  // namespace
}  // namespace quarlin::engine
