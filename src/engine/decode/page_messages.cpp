#include "engine/decode/page_messages.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/library_hooks.h"

namespace quarlin::engine {

namespace {

thread_local PageReport t_report;

__attribute__((format(printf, 2, 0))) std::string FormatMessage(const char* module,
                                                                const char* format,
                                                                va_list arguments) {
  std::array<char, 512> buffer{};
  std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
  std::string text;
  if (module != nullptr && module[0] != '\0') {
    text = module;
    text += ": ";
  }
  text += buffer.data();
  return text;
}

// FreeImage's metadata reader asks libtiff about every tag it knows by number, and libtiff
// answers each one it has no definition for with an "error" from this module; the pixels are
// not affected.
constexpr std::string_view kTagLookupModule = "TIFFFieldWithTag";

__attribute__((format(printf, 2, 0))) void TiffError(const char* module, const char* format,
                                                     va_list arguments) {
  if (module != nullptr && kTagLookupModule == module) {
    ++t_report.warnings;
    return;
  }
  FailPage(FormatMessage(module, format, arguments));
}

void TiffWarning(const char*, const char*, va_list) { ++t_report.warnings; }

// FreeImage only speaks when something went wrong: a plugin that gives up, or the TIFF
// reader's "parsing error. Image may be incomplete".
void FreeImageMessage(FREE_IMAGE_FORMAT, const char* message) {
  FailPage(message != nullptr ? message : "FreeImage reported an error");
}

void InstallFreeImageMessages() { FreeImage_SetOutputMessage(FreeImageMessage); }

}  // namespace

void InstallLibraryMessageHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(TiffError);
    TIFFSetWarningHandler(TiffWarning);
    // The console program loads FreeImage only when a page first needs it.
    platform::WhenLibraryLoaded(platform::kFreeImageLibrary, InstallFreeImageMessages);
  });
}

void BeginPageReport() { t_report = PageReport{}; }

void FailPage(const std::string& reason) {
  if (!t_report.failed) t_report.reason = reason;
  t_report.failed = true;
}

void NotePage(const std::string& note) { t_report.notes.push_back(note); }

const PageReport& CurrentPageReport() { return t_report; }

void RestorePageReport(const PageReport& saved) { t_report = saved; }

}  // namespace quarlin::engine
