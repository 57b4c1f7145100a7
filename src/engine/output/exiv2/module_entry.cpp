// The entry point of the metadata module the console program loads (metadata_codec.h); the
// only symbol the module exports.

#include "engine/output/exiv2/exiv2_codec.h"

extern "C" __attribute__((visibility("default"))) const quarlin::engine::MetadataCodec*
quarlin_metadata_codec() {
  return &quarlin::engine::exiv2::Codec();
}
