#pragma once
// The addresses on the maker's web site. All derive from the site address fixed when the
// program is built (CMake cache variable QUARLIN_SITE_ADDRESS).
//
// Tests may point the update check elsewhere through the environment:
//   QUARLIN_UPDATE_URL    replaces the version file's URL (http:// or https:// only), for a
//                         server of the test's own on 127.0.0.1;
//   QUARLIN_PRODUCT_URL   replaces the product page's URL (http:// or https:// only).
// Any other value is ignored and the built-in address is used.

#include <string>

namespace quarlin::desktop {

// The bare site address, e.g. "https://www.venmora.example" (no trailing "/").
std::string HomePageUrl();
// The version data file: site + "/files/pexmoor.dat".
std::string VersionFileUrl();
// The product page: site + "/pexmoor/".
std::string ProductPageUrl();
// The uninstall page: site + "/pexmoor/uninstall.html".
std::string UninstallPageUrl();
// "mailto:" + the support address.
std::string SupportMailLink();
// The converter search: site + "/find/" + from + "-" + to + "/". Both parts must already be
// cleaned by CleanExtensionText; other characters are dropped here too, so typed text never
// reaches the URL unchecked.
std::string ConverterSearchUrl(const std::string& from, const std::string& to);

}  // namespace quarlin::desktop
