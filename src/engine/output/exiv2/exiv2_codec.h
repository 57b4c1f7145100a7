#pragma once
// The exiv2 side of the metadata table (metadata_codec.h), as one table.

#include "engine/output/metadata_codec.h"

namespace quarlin::engine::exiv2 {

const MetadataCodec& Codec();

}  // namespace quarlin::engine::exiv2
