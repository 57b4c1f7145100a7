// The metadata table for the console program: loaded from its module the first time a page
// needs it, so a run without metadata blocks never loads exiv2. The module is looked for where
// the package installs it, relative to the program, then beside the program (a build tree);
// never on a search path.

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "engine/output/metadata_codec.h"
#include "platform/files.h"
#include "platform/lazy/lazy_library.h"

namespace quarlin::engine {

namespace {

constexpr const char* kModuleName = "quarlin-metadata.so";

const MetadataCodec* Load() {
  const std::string folder = platform::ProgramFolder();
  std::string places;  // where it was looked for
  std::string faults;  // what was wrong with a module that is there
  for (const std::string& place :
       {folder + QUARLIN_MODULE_DIR_FROM_PROGRAM + "/" + kModuleName, folder + kModuleName}) {
    const std::string path = std::filesystem::path(place).lexically_normal().string();
    places += (places.empty() ? "" : " and ") + path;
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      faults += "; " + std::string(why != nullptr ? why : path + " cannot be loaded");
      continue;
    }
    const auto entry = reinterpret_cast<MetadataCodecEntry>(dlsym(module, kMetadataCodecEntry));
    if (entry != nullptr && entry() != nullptr) return entry();
    faults += "; " + path + " has no " + kMetadataCodecEntry;
  }
  // A program copied on its own is the usual cause: say where the module goes.
  const std::string line =
      std::string("cannot load the metadata module ") + kModuleName +
      ", which writes EXIF, XMP and IPTC blocks, so the run stops before the page that needs "
      "it is written (looked for " +
      places + faults + "): put " + kModuleName +
      " beside the program, install the program again, or convert with --metadata=none";
  platform::FailLoading(line.c_str());
}

}  // namespace

const MetadataCodec& Metadata() {
  static const MetadataCodec* const codec = Load();
  return *codec;
}

}  // namespace quarlin::engine
