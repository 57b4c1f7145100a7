#include "resources/language.h"

namespace quarlin::resources {

// Placeholder until the built-in table lands.
void BuildLanguageTable() {}
std::string LanguageText(std::string_view, std::string_view) { return "%NO_STRING_ERROR%"; }
std::string ExpandPlaceholders(std::string_view text, std::string_view, std::string_view,
                               std::string_view, std::string_view) {
  return std::string(text);
}

}  // namespace quarlin::resources
