// Feeds arbitrary bytes through the TIFF input path: open, page selection, every page taken,
// repaired, normalised and brought to the JPEG depths, and the page's IPTC block read as the
// JPEG would carry it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/decode/loading.h"
#include "engine/output/page_exif.h"
#include "engine/output/page_iptc.h"
#include "engine/page_context.h"
#include "engine/run_context.h"
#include "engine/transform/bit_depth.h"
#include "settings/settings.h"

namespace {

// The input as a file that lives only in memory: nothing is left behind, whatever way the run
// ends. The path names the descriptor, as a real input's path names its file.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size)
      : fd_(::memfd_create("quarlin-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t wrote = ::write(fd_, data + done, size - done);
      if (wrote <= 0) std::abort();
      done += static_cast<std::size_t>(wrote);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// The run every input goes through: JPEG at its automatic depth, the default settings.
quarlin::engine::RunContext MakeRun() {
  using namespace quarlin;
  settings::ResetSettings(true);
  engine::RunContext run;
  run.settings = settings::g_settings;
  run.output.formatName = "jpg";
  run.output.formatCode = FIF_JPEG;
  run.output.automaticDepth = true;
  // Pages the fuzzer declares are kept small, so it explores layouts rather than memory.
  run.limits.maxDecodedPageBytes = std::uint64_t{64} << 20;
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarlin::engine;
  static const RunContext run = MakeRun();
  const FileContext context;
  const MemoryFile file(data, size);
  InputHandle input = OpenInput(file.path());
  if (input.pageCount > 0) {
    const PageSpan span = PageRange(input.pageCount, run.settings);
    // A few pages at most, so one input cannot take the whole run.
    const int last = std::min(span.last, span.first + 3);
    for (int q = span.first; q <= last; ++q) {
      TakenPage taken = TakePage(input, q, run);
      for (const int metadata : {kMetadataAll, kMetadataNoGps}) {
        BuildIptcSegment(taken.exif.iptc, metadata);
      }
      if (!taken.picture) continue;
      PageContext page(run, context, q + 1, 0);
      page.sourceBitDepth = static_cast<int>(FreeImage_GetBPP(taken.picture.get()));
      Bitmap picture = FixOldJpegPage(std::move(taken.picture), input, taken.layout, run.limits);
      picture = NormalizePage(std::move(picture));
      picture = ConvertBitDepth(std::move(picture), page);
    }
  }
  CloseInput(input);
  return 0;
}
