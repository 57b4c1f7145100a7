/*
 * Builds the program's web and mail addresses from the site and support addresses in the settings.
 * The version file and the product page can be replaced through the environment, which is read
 * again on each call; the other addresses cannot.
 */
#include "desktop/web_targets.h"

#include <cstdlib>
#include <string_view>

#include "settings/identity.h"
#include "util/text_util.h"

namespace quarlin::desktop {

namespace {

std::string OnSite(std::string_view path) {
  return std::string(settings::SiteAddress()) + std::string(path);
}

// A test's replacement address, taken only when it is a web address: the update check must
// not become a way to read local files or talk other protocols.
std::string FromEnvironment(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback;
  const std::string_view text = value;
  const std::string lower = util::ToLowerAscii(text);
  const bool web = (lower.starts_with("http://") && lower.size() > 7) ||
                   (lower.starts_with("https://") && lower.size() > 8);
  return web ? std::string(text) : fallback;
}

bool IsPlainAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// For example, "tar.gz" becomes "targz", and a text without ASCII letters or digits becomes empty.
// Bytes of multi-byte characters are dropped too.
std::string KeepAlnum(const std::string& text) {
  std::string kept;
  for (const char c : text) {
    if (IsPlainAlnum(c)) kept += c;
  }
  return kept;
}

}  // namespace

std::string HomePageUrl() { return std::string(settings::SiteAddress()); }

std::string VersionFileUrl() {
  return FromEnvironment("QUARLIN_UPDATE_URL", OnSite("/files/pexmoor.dat"));
}

std::string ProductPageUrl() { return FromEnvironment("QUARLIN_PRODUCT_URL", OnSite("/pexmoor/")); }

std::string UninstallPageUrl() { return OnSite("/pexmoor/uninstall.html"); }

std::string SupportMailLink() { return "mailto:" + std::string(settings::SupportMail()); }

std::string ConverterSearchUrl(const std::string& from, const std::string& to) {
  return OnSite("/find/" + KeepAlnum(from) + "-" + KeepAlnum(to) + "/");
}

}  // namespace quarlin::desktop
