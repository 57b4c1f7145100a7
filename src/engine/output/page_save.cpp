#include "engine/output/page_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

namespace quarlin::engine {

namespace {

// The mode a newly created file gets: 0666 less the process's umask, read without changing
// it (umask() itself would race with other threads).
mode_t NewFileMode() {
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

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A larger buffer than stdio's own: encoders hand over a few kilobytes at a time, and one
// write call for each of them costs more than the page's encoding is worth.
constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;

unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
}
unsigned DLL_CALLCONV WriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<unsigned>(std::fwrite(buffer, size, count, static_cast<std::FILE*>(handle)));
}
int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin) {
  return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
}
long DLL_CALLCONV TellProc(fi_handle handle) { return std::ftell(static_cast<std::FILE*>(handle)); }

// FreeImage's saver writing into the temporary file `fd`, which it closes. True when every byte
// reached the file.
bool SaveToFile(int fd, FIBITMAP* picture, const SaveRequest& request) {
  // glibc ignores the size unless it is given the buffer too; declared first, the buffer
  // outlives the stream.
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kWriteBuffer]);
  File file(::fdopen(fd, "w+b"));
  if (!file) {
    ::close(fd);
    return false;
  }
  if (!buffer || std::setvbuf(file.get(), buffer.get(), _IOFBF, kWriteBuffer) != 0) return false;
  FreeImageIO io{ReadProc, WriteProc, SeekProc, TellProc};
  const bool saved = FreeImage_SaveToHandle(static_cast<FREE_IMAGE_FORMAT>(request.formatCode),
                                            picture, &io, file.get(), request.flags) != FALSE;
  // Closing flushes the buffer: a full disk shows here.
  return std::fclose(file.release()) == 0 && saved;
}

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

  std::string temporary = folder + "." + NameOf(request.target) + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    problem = "cannot write in the folder " + folder;
    return false;
  }
  temporary.assign(name.data());
  // No fsync: the rename below already keeps a failed save or a crash from leaving a partial
  // file under the target's name; waiting for the disk after every page is left out for its
  // cost, so a power cut may still lose the newest pages.
  const bool moded = ::fchmod(fd, NewFileMode()) == 0;
  if (!moded) ::close(fd);
  const bool saved = moded && SaveToFile(fd, picture, request);
  if (!saved) {
    ::unlink(temporary.c_str());
    problem = "the page could not be written to " + request.target;
    return false;
  }
  if (std::rename(temporary.c_str(), request.target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    problem = "cannot replace " + request.target;
    return false;
  }
  return true;
}

}  // namespace quarlin::engine
