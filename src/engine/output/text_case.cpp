#include "engine/output/text_case.h"

#include <glib.h>

#include <memory>

#include "util/text_util.h"

namespace quarlin::engine {

namespace {

struct GlibFree {
  void operator()(gchar* text) const { g_free(text); }
};
using GlibText = std::unique_ptr<gchar, GlibFree>;

bool IsUtf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

std::string Taken(GlibText text) { return text ? std::string(text.get()) : std::string(); }

}  // namespace

std::string UpperCaseText(std::string_view text) {
  if (!IsUtf8(text)) return util::ToUpperAscii(text);
  return Taken(GlibText(g_utf8_strup(text.data(), static_cast<gssize>(text.size()))));
}

std::string LowerCaseText(std::string_view text) {
  if (!IsUtf8(text)) return util::ToLowerAscii(text);
  return Taken(GlibText(g_utf8_strdown(text.data(), static_cast<gssize>(text.size()))));
}

std::string TitleCaseText(std::string_view text) {
  if (text.empty()) return {};
  std::size_t first = 1;
  if (IsUtf8(text)) {
    first = static_cast<std::size_t>(g_utf8_next_char(text.data()) - text.data());
  }
  return UpperCaseText(text.substr(0, first)) + LowerCaseText(text.substr(first));
}

}  // namespace quarlin::engine
