#pragma once
// The real type of a file as told by its first bytes, for the console's debug lines. The
// answer is informative only: it never changes how a file is loaded.

#include <string>

namespace quarlin::engine {

inline constexpr const char* kUnrecognizedType = "[ERROR] UNRECOGNIZED";

// The type name of the file's signature, or "[ERROR] UNRECOGNIZED" for an unknown signature,
// an empty file or one that cannot be opened. Reads at most the first 20 bytes.
std::string DetectFileType(const std::string& path);

}  // namespace quarlin::engine
