/*
 * Composes the version and title texts from the constants in the header and passes on values fixed
 * at build time.
 */
#include "settings/identity.h"

#include "quarlin_build_config.h"

namespace quarlin::settings {

std::string VersionText() {
  std::string digits = std::to_string(kVersionNumber);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    text += digits[i];
    if (i < 2 && i + 1 < digits.size()) text += '.';
  }
  // 320 is first spelled "3.2.0" and cut to "3.2"; 321 stays "3.2.1", and 300 becomes "3.0".
  if (!text.empty() && text.back() == '0') text = text.substr(0, 3);
  return text;
}

std::string VersionedTitle() { return std::string(kDisplayTitle) + " " + VersionText(); }

std::string_view LegalNotice() { return "Copyright (C) 2026 Venmora. All rights reserved."; }

std::string_view SiteAddress() { return QUARLIN_SITE_ADDRESS; }

std::string_view SupportMail() { return QUARLIN_SUPPORT_MAIL; }

bool ScheduledUpdateCheckByDefault() { return QUARLIN_UPDATE_CHECK_DEFAULT != 0; }

}  // namespace quarlin::settings
