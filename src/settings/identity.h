#pragma once
// Who the program is: title, version and the maker's addresses.

#include <string>
#include <string_view>

namespace quarlin::settings {

inline constexpr std::string_view kDisplayTitle = "Quarlin";
inline constexpr int kVersionNumber = 320;
// The maker's folder names: config.ini lives in <config>/Venmora/pexmoor/.
inline constexpr std::string_view kMakerFolder = "Venmora";
inline constexpr std::string_view kShortName = "pexmoor";

// "3.2" for 320: a "." after the first and the second digit, the trailing ".0" dropped.
std::string VersionText();
// "Quarlin 3.2".
std::string VersionedTitle();
// The legal notice the main window shows; also the default watermark text.
std::string_view LegalNotice();
// The maker's web site without a trailing "/", fixed when the program is built.
std::string_view SiteAddress();
std::string_view SupportMail();

}  // namespace quarlin::settings
