/*
 * Scans the embedded pictures in order for an exact, case-sensitive name match, without copying
 * bytes.
 */
#include "resources/builtin_images.h"

namespace quarlin::resources {

std::span<const unsigned char> BuiltInPictureBytes(std::string_view name) {
  for (const auto& picture : BuiltInPictures()) {
    if (picture.name == name) return picture.png;
  }
  return {};
}

}  // namespace quarlin::resources
