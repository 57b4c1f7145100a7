#include "engine/output/text_case.h"

#include <glib.h>

#include <algorithm>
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

// ASCII letters map to ASCII letters in every locale, so ASCII text (most names and masks)
// needs no Unicode mapping, and the console program does not load glib for it.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Where the character at `p` of valid UTF-8 text ending at `end` ends.
const char* NextCharacter(const char* p, const char* end) {
  const char* next = g_utf8_find_next_char(p, end);
  return next != nullptr ? next : end;
}

// The letters whose case glib's whole-text mapping changes with the process's locale: the
// dotted and dotless i of Turkish and Azeri, and the letters Lithuanian gives a combining dot
// above (or takes it from). A file name must not depend on who converts it, so these take
// the one mapping of the character itself, which has no locale.
bool CaseDependsOnLocale(gunichar c) {
  switch (c) {
    case U'i':
    case U'I':
    case U'j':
    case U'J':
    case 0x00CC:  // I with grave
    case 0x00CD:  // I with acute
    case 0x0128:  // I with tilde
    case 0x012E:  // I with ogonek
    case 0x012F:  // i with ogonek
    case 0x0130:  // I with dot above
    case 0x0131:  // dotless i
    case 0x0307:  // combining dot above
      return true;
    default: return false;
  }
}

using WholeTextCase = gchar* (*)(const gchar*, gssize);
using CharacterCase = gunichar (*)(gunichar);

// Maps runs of other characters with glib's whole-text mapping, which keeps the mappings to
// more than one character ("ß" to "SS") and the final sigma, and each locale-dependent
// letter by itself. A run followed by such a letter is mapped with a plain "a" after it, so
// that what follows it still counts as a letter (a final sigma is one before no letter).
std::string MapCase(std::string_view text, WholeTextCase wholeText, CharacterCase character) {
  std::string result;
  std::string run;
  const auto flushRun = [&](bool letterFollows) {
    if (run.empty()) return;
    if (letterFollows) run += 'a';
    GlibText mapped(wholeText(run.data(), static_cast<gssize>(run.size())));
    std::string piece = mapped ? std::string(mapped.get()) : std::string();
    if (letterFollows && !piece.empty()) piece.pop_back();
    result += piece;
    run.clear();
  };
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; p = NextCharacter(p, end)) {
    const gunichar c = g_utf8_get_char(p);
    const char* next = NextCharacter(p, end);
    if (!CaseDependsOnLocale(c)) {
      run.append(p, next);
      continue;
    }
    flushRun(g_unichar_isalpha(c) != FALSE);
    char bytes[6];
    result.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(character(c), bytes)));
  }
  flushRun(false);
  return result;
}

}  // namespace

std::string UpperCaseText(std::string_view text) {
  if (IsAscii(text) || !IsUtf8(text)) return util::ToUpperAscii(text);
  return MapCase(text, g_utf8_strup, g_unichar_toupper);
}

std::string LowerCaseText(std::string_view text) {
  if (IsAscii(text) || !IsUtf8(text)) return util::ToLowerAscii(text);
  return MapCase(text, g_utf8_strdown, g_unichar_tolower);
}

std::string TitleCaseText(std::string_view text) {
  if (text.empty()) return {};
  std::size_t first = 1;
  if (!IsAscii(text) && IsUtf8(text)) {
    const char* begin = text.data();
    first = static_cast<std::size_t>(NextCharacter(begin, begin + text.size()) - begin);
  }
  return UpperCaseText(text.substr(0, first)) + LowerCaseText(text.substr(first));
}

}  // namespace quarlin::engine
