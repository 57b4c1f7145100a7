#include "engine/output/page_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "engine/decode/page_messages.h"
#include "engine/output/iptc_segment.h"
#include "engine/output/segment_splicer.h"
#include "platform/atomic_file.h"

namespace quarlin::engine {

namespace {

// The mode a newly created file gets: 0666 less the process's umask, read without changing
// it (umask() itself would race with other threads).
mode_t ReadNewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
      } catch (const std::exception&) {
        break;
      }
    }
  }
  return 0644;
}

// The program never changes its umask, so it is read once, not for every page.
mode_t NewFileMode() {
  static const mode_t mode = ReadNewFileMode();
  return mode;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A larger buffer than stdio's own: encoders hand over a few kilobytes at a time, and one
// write call for each of them costs more than the page's encoding is worth.
constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;

// The stream FreeImage writes through, the first error the system reported on it, and the
// IPTC segment put into a JPEG on its way, if any.
struct SaveStream {
  std::FILE* file = nullptr;
  int error = 0;
  SegmentSplicer* splicer = nullptr;
  std::vector<std::uint8_t> spliced;
};

SaveStream& StreamOf(fi_handle handle) { return *static_cast<SaveStream*>(handle); }

void NoteError(SaveStream& stream) {
  if (stream.error == 0 && std::ferror(stream.file) != 0) stream.error = errno != 0 ? errno : EIO;
}

unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<unsigned>(std::fread(buffer, size, count, StreamOf(handle).file));
}
unsigned DLL_CALLCONV WriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  SaveStream& stream = StreamOf(handle);
  if (stream.splicer != nullptr) {
    stream.spliced.clear();
    stream.splicer->Feed(static_cast<const std::uint8_t*>(buffer), std::size_t{size} * count,
                         stream.spliced);
    if (std::fwrite(stream.spliced.data(), 1, stream.spliced.size(), stream.file) !=
        stream.spliced.size()) {
      NoteError(stream);
      return 0;
    }
    return count;
  }
  const std::size_t written = std::fwrite(buffer, size, count, stream.file);
  if (written != count) NoteError(stream);
  return static_cast<unsigned>(written);
}
int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin) {
  return std::fseek(StreamOf(handle).file, offset, origin);
}
long DLL_CALLCONV TellProc(fi_handle handle) { return std::ftell(StreamOf(handle).file); }

// `write` filling the temporary file `fd` (a descriptor of its own, closed here) through a
// buffered stream. 0 when every byte reached the file; else the system's error number, or -1
// when the writer gave up without one.
int WriteToFile(int fd, const PageWriter& write) {
  // glibc ignores the size unless it is given the buffer too; declared first, the buffer
  // outlives the stream.
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kWriteBuffer]);
  File file(::fdopen(fd, "w+b"));
  if (!file) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (!buffer || std::setvbuf(file.get(), buffer.get(), _IOFBF, kWriteBuffer) != 0) return ENOMEM;
  errno = 0;
  const bool written = write(file.get());
  int error = std::ferror(file.get()) != 0 ? (errno != 0 ? errno : EIO) : 0;
  // Closing flushes the buffer: a full disk shows here.
  if (std::fclose(file.release()) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) return error;
  return written ? 0 : -1;
}

// FreeImage's saver writing into `file`; a JPEG gets the picture's IPTC segment after the
// segments FreeImage writes itself, where the row writer puts it too. A baseline JPEG is the
// bare picture and gets none, as it gets no other segment.
bool SaveWithFreeImage(std::FILE* file, FIBITMAP* picture, const SaveRequest& request) {
  SaveStream stream;
  stream.file = file;
  std::vector<std::uint8_t> iptc;
  if (request.formatCode == FIF_JPEG && (request.flags & JPEG_BASELINE) != JPEG_BASELINE) {
    iptc = IptcSegmentOf(picture);
  }
  SegmentSplicer splicer(kIptcMarker, iptc);
  if (!iptc.empty()) stream.splicer = &splicer;
  FreeImageIO io{ReadProc, WriteProc, SeekProc, TellProc};
  bool saved = FreeImage_SaveToHandle(static_cast<FREE_IMAGE_FORMAT>(request.formatCode), picture,
                                      &io, &stream, request.flags) != FALSE;
  if (stream.splicer != nullptr) {
    stream.spliced.clear();
    splicer.Finish(stream.spliced);
    if (std::fwrite(stream.spliced.data(), 1, stream.spliced.size(), file) !=
        stream.spliced.size()) {
      NoteError(stream);
      saved = false;
    }
    if (saved && !splicer.Inserted()) {
      NotePage("the JPEG encoder's file has no place for the page's IPTC block; it is left out");
    }
  }
  if (stream.error != 0) errno = stream.error;
  return saved && stream.error == 0;
}

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SavePage(FIBITMAP* picture, const SaveRequest& request, std::string& problem) {
  if (picture == nullptr) {
    problem = "the page could not be prepared for saving";
    return false;
  }
  return SaveThrough(
      request, [&](std::FILE* file) { return SaveWithFreeImage(file, picture, request); }, problem);
}

bool EncodePage(FIBITMAP* picture, int formatCode, int flags, std::string& bytes,
                std::string& problem) {
  if (picture == nullptr) {
    problem = "the page could not be prepared for saving";
    return false;
  }
  // The encoder writes through the same stream calls as into a file, so the bytes are the
  // file's bytes.
  char* data = nullptr;
  std::size_t size = 0;
  File stream(::open_memstream(&data, &size));
  if (!stream) {
    problem = "the page could not be encoded: " + Reason(errno);
    return false;
  }
  SaveRequest request;
  request.formatCode = formatCode;
  request.flags = flags;
  errno = 0;
  const bool saved = SaveWithFreeImage(stream.get(), picture, request);
  const int error = errno;
  const bool closed = std::fclose(stream.release()) == 0;
  const std::unique_ptr<char, decltype(&std::free)> owner(data, &std::free);
  if (!saved || !closed) {
    problem = "the page could not be encoded";
    if (error != 0) problem += ": " + Reason(error);
    return false;
  }
  bytes.assign(data, size);
  return true;
}

bool SaveThrough(const SaveRequest& request, const PageWriter& write, std::string& problem) {
  if (request.target.empty() || request.target.back() == '/') {
    problem = "the output path names no file";
    return false;
  }
  if (IsSameFile(request.target, request.inputPath)) {
    problem = "the output path is the input file; it is left as it is";
    return false;
  }
  const std::string folder = FolderOf(request.target);
  // Only folders below an existing output folder are made; the output folder itself is the
  // front end's to check.
  std::error_code error;
  if (!request.createBelow.empty() && folder.rfind(request.createBelow, 0) == 0 &&
      std::filesystem::is_directory(request.createBelow, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      problem = "cannot create the folder " + folder + ": " + error.message();
      return false;
    }
  }

  // No fsync: the rename already keeps a failed save or a crash from leaving a partial file
  // under the target's name; waiting for the disk after every page is left out for its cost,
  // so a power cut may still lose the newest pages.
  platform::AtomicFile file(request.target, {NewFileMode(), /*sync=*/false, true});
  if (!file.ok()) {
    problem = "cannot create a file in the folder " + file.folder() + ": " + file.reason();
    return false;
  }
  const int copy = ::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    problem = "the page could not be written to " + request.target + ": " + Reason(errno);
    return false;
  }
  const int written = WriteToFile(copy, write);
  if (written != 0) {
    if (problem.empty()) problem = "the page could not be written to " + request.target;
    if (written > 0) problem += ": " + Reason(written);
    return false;
  }
  if (!file.Commit()) {
    problem = "cannot replace " + request.target + ": " + file.reason();
    return false;
  }
  return true;
}

}  // namespace quarlin::engine
