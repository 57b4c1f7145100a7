#pragma once
// Letter case of names as Unicode text: file names and the file-name mask are UTF-8, and
// "ü" must become "Ü" as "u" becomes "U". The result never depends on the process's locale
// (a Turkish user's "i" stays "I"), so a name is the same whoever converts the file. Keyword
// and key lookups stay ASCII elsewhere.

#include <string>
#include <string_view>

namespace quarlin::engine {

// The text in upper or lower case. A text that is not valid UTF-8 (a file name's bytes need
// not be) changes only its ASCII letters, so none of its bytes are lost.
std::string UpperCaseText(std::string_view text);
std::string LowerCaseText(std::string_view text);
// The first character in upper case, all the others in lower case.
std::string TitleCaseText(std::string_view text);

}  // namespace quarlin::engine
