// The metadata table for the console program: loaded from its module the first time a page
// needs it, so a run without metadata blocks never loads exiv2. The module is looked for where
// the package installs it, relative to the program, then beside the program (a build tree);
// never on a search path.

#include <dlfcn.h>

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
  std::string problem;
  for (const std::string& path :
       {folder + QUARLIN_MODULE_DIR_FROM_PROGRAM + "/" + kModuleName, folder + kModuleName}) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      problem += (problem.empty() ? "" : "; ") + std::string(why != nullptr ? why : path);
      continue;
    }
    const auto entry = reinterpret_cast<MetadataCodecEntry>(dlsym(module, kMetadataCodecEntry));
    if (entry != nullptr && entry() != nullptr) return entry();
    problem += (problem.empty() ? "" : "; ") + path + " has no " + kMetadataCodecEntry;
  }
  const std::string line = std::string("cannot load the metadata module ") + kModuleName +
                           ", which writes the page's EXIF, XMP and IPTC blocks (" + problem +
                           "): install the program again, or convert with --metadata=none";
  platform::FailLoading(line.c_str());
}

}  // namespace

const MetadataCodec& Metadata() {
  static const MetadataCodec* const codec = Load();
  return *codec;
}

}  // namespace quarlin::engine
