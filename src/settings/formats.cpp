#include "settings/formats.h"

#include <array>

namespace quarlin::settings::formats {

namespace {
constexpr std::array<std::string_view, 1> kInputFormats = {"tiff"};
constexpr std::array<std::string_view, 1> kOutputFormats = {"jpg"};
}  // namespace

std::span<const std::string_view> InputFormatList() { return kInputFormats; }
std::span<const std::string_view> OutputFormatList() { return kOutputFormats; }

}  // namespace quarlin::settings::formats
// Catalogue placeholders until the full catalogue lands.
namespace quarlin::settings::formats {
void BuildFormatCatalogues() {}
bool IsInputExtension(std::string_view e) { return e == "tif" || e == "tiff"; }
}  // namespace quarlin::settings::formats
