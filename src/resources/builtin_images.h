#pragma once
// The PNG pictures compiled into the program (from data/, embedded by the build).

#include <span>
#include <string_view>

namespace quarlin::resources {

struct BuiltInPicture {
  std::string_view name;  // "buttons/Convert", "icons/New", "about"
  std::span<const unsigned char> png;
};

// Every embedded picture, in name order (defined in the generated builtin_images_data.cpp).
std::span<const BuiltInPicture> BuiltInPictures();
// The PNG bytes of one picture; empty when there is none of that name.
std::span<const unsigned char> BuiltInPictureBytes(std::string_view name);

}  // namespace quarlin::resources
