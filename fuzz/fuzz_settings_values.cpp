// Profile files of arbitrary keys and values applied as a console run applies them, then the
// settings saved as config.ini: what is saved must load back to the very same file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/options.h"
#include "settings/config_file.h"
#include "settings/settings.h"

namespace {

// The profile as a file that lives only in memory, named by its descriptor.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& bytes)
      : fd_(::memfd_create("quarlin-fuzz-profile", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarlin;
  settings::ResetSettings(true);
  console::ResetValueOrigins();
  // The fuzzer writes the keys and values; the group that makes them a profile is given.
  const MemoryFile profile("[CLI]\r\n" + std::string(reinterpret_cast<const char*>(data), size));
  console::ReadProfile(profile.path());
  const std::string saved = settings::ConfigurationText(settings::g_settings);
  settings::ResetSettings(false);
  settings::LoadConfigurationText(saved);
  if (settings::ConfigurationText(settings::g_settings) != saved) std::abort();
  return 0;
}
