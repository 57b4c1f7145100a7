#pragma once
// The language table: every interface text by group and key.

#include <string>
#include <string_view>

namespace quarlin::resources {

// Builds the in-memory table from the built-in English texts, replacing any previous table.
void BuildLanguageTable();
// Makes the built-in English texts the table, built at the first lookup: a run that shows no
// text does not pay for sorting them.
void UseBuiltInLanguageTable();
// The text under group and key (both without regard to letter case), or "%NO_STRING_ERROR%".
std::string LanguageText(std::string_view group, std::string_view key);
// Replaces "%s1%".."%s4%" (any letter case) by s1..s4, in that order; an empty argument
// leaves its placeholder.
std::string ExpandPlaceholders(std::string_view text, std::string_view s1 = {},
                               std::string_view s2 = {}, std::string_view s3 = {},
                               std::string_view s4 = {});

}  // namespace quarlin::resources
