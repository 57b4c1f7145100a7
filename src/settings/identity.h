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

// `General` / `Update Range` codes: the monthly check, and no scheduled check at all.
inline constexpr int kUpdateRangeMonthly = 2;
inline constexpr int kUpdateRangeNever = 5;
// Whether the desktop checks for a new version on its own until the user chooses otherwise;
// fixed when the program is built (distribution packages are built without).
bool ScheduledUpdateCheckByDefault();

}  // namespace quarlin::settings
