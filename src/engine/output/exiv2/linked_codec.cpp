// The metadata table for programs that link exiv2 (every one but the console program).

#include "engine/output/exiv2/exiv2_codec.h"

namespace quarlin::engine {

const MetadataCodec& Metadata() { return exiv2::Codec(); }

}  // namespace quarlin::engine
