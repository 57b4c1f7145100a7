#pragma once
// The image format catalogue: which input extensions and output formats exist, which this
// build reads and offers, their bit depths and the save flags their settings produce.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarlin::settings {
struct Settings;
}

namespace quarlin::settings::formats {

// The build's fixed choice of formats: the first entries are the defaults.
std::span<const std::string_view> InputFormatList();   // {"tiff"}
std::span<const std::string_view> OutputFormatList();  // {"jpg"}

struct InputExtension {
  std::string_view extension;  // lower case, without the dot
  std::string_view group;      // "tiff", "raw", ...
  std::string_view description;
};

struct OutputFormat {
  std::string_view id;  // also the extension
  int freeImageFormat = 0;
  std::string_view description;
  std::string_view bitDepths;  // "8,24": ascending, comma-separated
};

// Fills the catalogues and the input extension list; calling it again changes nothing.
void BuildFormatCatalogues();

std::span<const InputExtension> InputExtensionCatalogue();  // 79 rows
std::span<const OutputFormat> OutputFormatCatalogue();      // 20 rows, in creation order

// Extensions of the catalogue whose group is in the input-format list ("tiff", "tif").
const std::vector<std::string>& InputExtensionList();
bool IsInputExtension(std::string_view lowerCaseExtension);

// The record of an output id; an unknown id gives a record with format 0 and empty texts.
OutputFormat LookupOutputFormat(std::string_view id);
// Exact, case-sensitive membership in the output-format list.
bool IsOutputFormatOffered(std::string_view id);
bool IsBitDepthAllowed(std::string_view id, int bitDepth);
// FreeImage save flags for the format from the current settings.
int SaveFlags(std::string_view id);
// The same from the settings `from`.
int SaveFlags(std::string_view id, const Settings& from);

}  // namespace quarlin::settings::formats
