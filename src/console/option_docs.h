#pragma once
// What every command-line name and long option means, for the man page and the shell
// completions. The option table says what an option sets; this table says, in words, what
// that does, with the values it allows. Each name the command line reads and each option that
// takes effect must have a row here (a test fails naming any that has none).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/options.h"

namespace quarlin::console {

// What a value is, so that a shell can offer the right things for it.
enum class ValueHint : std::uint8_t {
  kNone,      // a flag, or nothing a shell can offer
  kKeyword,   // a word of the option's vocabulary
  kTiffFile,  // an input file: TIFF files and folders to walk into
  kFile,      // any file
  kFolder,    // a folder
  kFormat,    // an entry of the output-format list
};

// A name the command line reads itself: all its spellings, what its value is, what it does.
struct CommandDoc {
  std::string_view names;      // comma-separated, short forms first: "-i,--input"
  std::string_view valueName;  // "FILE"; "" when it takes no value
  ValueHint hint;
  std::string_view text;
};

// A long option of the option table that takes effect in this program.
struct OptionDoc {
  std::string_view name;       // as the option table spells it: "--JPG-QUALITY"
  std::string_view valueName;  // "" takes NUM, WORD or TEXT from the option's kind
  ValueHint hint;              // kNone takes kKeyword for keyword options
  std::string_view range;      // the values it allows, in words; "" for any text
  std::string_view text;
};

std::span<const CommandDoc> CommandDocs();
std::span<const OptionDoc> OptionDocs();

// The spellings of a command doc row, split at the commas.
std::vector<std::string_view> NamesOf(const CommandDoc& doc);
// The row that has the name among its spellings (any letter case), or nullptr.
const CommandDoc* FindCommandDoc(std::string_view name);
// The row of the option (any letter case), or nullptr.
const OptionDoc* FindOptionDoc(std::string_view name);

// False for the options that only other formats read: the setting belongs to an input or
// output format that this program neither reads nor writes.
bool TakesEffect(const OptionRow& row);

// What an option's value is written as ("NUM", "WORD", "TEXT", a row's own name), "" for a flag.
std::string_view ValueNameOf(const OptionRow& row);
ValueHint HintOf(const OptionRow& row);
// The option's default in a console run, as a user would write it ("95", "bicubic").
std::string DefaultOf(const OptionRow& row);

}  // namespace quarlin::console
