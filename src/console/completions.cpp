/*
 * Builds the bash, zsh and fish completion scripts as plain strings. Entries() merges the command
 * docs and the option table into one list, which each of the three public functions walks again,
 * turning spellings, value and summary into its own shell's syntax. No state is kept between
 * calls. A value hint is translated once per shell, so a new ValueHint needs a case in
 * BashValueAction, ZshAction and FishValue alike.
 */
#include "console/completions.h"

#include <string_view>
#include <vector>

#include "console/option_docs.h"
#include "console/options.h"
#include "settings/formats.h"
#include "settings/keywords.h"
#include "util/text_util.h"

namespace quarlin::console {

namespace {

// One completable option: its spellings, whether it takes a value, what the value is.
struct Entry {
  std::vector<std::string> shortNames;  // "-i": the value is the next word
  std::vector<std::string> longNames;   // "--input": the value follows "="
  bool takesValue = false;
  ValueHint hint = ValueHint::kNone;
  std::vector<std::string> words;  // for keyword and format values
  std::string valueName;
  std::string summary;  // the description's first sentence
};

// Without a ". " find() gives npos and substr() takes the whole text, so the closing full stop is
// dropped separately. "Set width. In pixels." and "Set width." both give "Set width".
std::string FirstSentence(std::string_view text) {
  const std::size_t end = text.find(". ");
  std::string sentence(text.substr(0, end));
  if (sentence.ends_with('.')) sentence.pop_back();
  return sentence;
}

// Command docs come first, then the option rows in table order; the scripts list them in that
// order.
std::vector<Entry> Entries() {
  std::vector<Entry> entries;
  for (const CommandDoc& doc : CommandDocs()) {
    Entry entry;
    for (const std::string_view name : NamesOf(doc)) {
      // Only long names are lowered; short ones keep the spelling of the docs. The bash script
      // compares against ${option,,}, so a label there matches only in lower case.
      const std::string lower =
          name.starts_with("--") ? util::ToLowerAscii(name) : std::string(name);
      (name.starts_with("--") ? entry.longNames : entry.shortNames).push_back(lower);
    }
    // A value name is what marks an option as taking a value, here and for the table rows below.
    entry.takesValue = !doc.valueName.empty();
    entry.hint = doc.hint;
    entry.valueName = doc.valueName;
    if (doc.hint == ValueHint::kFormat) {
      for (const std::string_view format : settings::formats::OutputFormatList()) {
        entry.words.emplace_back(format);
      }
    }
    entry.summary = FirstSentence(doc.text);
    entries.push_back(std::move(entry));
  }
  for (const OptionRow& row : OptionTable()) {
    if (!TakesEffect(row)) continue;
    Entry entry;
    entry.longNames.push_back(util::ToLowerAscii(row.name));
    entry.takesValue = !ValueNameOf(row).empty();  // flags of every kind take none
    entry.hint = HintOf(row);
    entry.valueName = ValueNameOf(row);
    // The words follow the row's kind, but the shells choose their action by the hint. The two
    // have to agree, or a keyword option would offer an empty list.
    if (row.kind == OptionKind::kKeyword)
      entry.words = settings::keywords::KeywordList(row.selector);
    // A row without documentation is still offered, with an empty summary.
    const OptionDoc* doc = FindOptionDoc(row.name);
    entry.summary = doc != nullptr ? FirstSentence(doc->text) : std::string();
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The separator is added only once something has been joined, so empty items at the front leave no
// trace: "", "a", "b" with "|" gives "a|b".
std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

// A single-quoted word; a quote inside is written '\'' , which bash, zsh and fish all read.
std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quoted string, adds an escaped quote and opens a new string: it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// ---- bash

std::string BashCaseLabels(const Entry& entry) {
  std::vector<std::string> labels = entry.shortNames;
  labels.insert(labels.end(), entry.longNames.begin(), entry.longNames.end());
  return Join(labels, "|");
}

// An empty result makes BashCompletion write no branch for the option.
std::string BashValueAction(const Entry& entry) {
  switch (entry.hint) {
    case ValueHint::kTiffFile: return "_quarlin_files tiff";
    case ValueHint::kFile: return "_quarlin_files any";
    case ValueHint::kFolder: return "_quarlin_files folder";
    case ValueHint::kKeyword:
    // The separator is a backslash and an n, which $'...' turns into a line feed when bash reads
    // it: jpg and bmp give $'jpg\nbmp'. The words are not escaped, so they must hold no quote or
    // backslash.
    case ValueHint::kFormat: return "_quarlin_words $'" + Join(entry.words, "\\n") + "'";
    case ValueHint::kNone: return "";
  }
  return "";
}

// ---- zsh

std::string ZshDescription(std::string_view summary) {
  // In an _arguments spec brackets enclose the description, ":" separates fields and a backslash
  // escapes, so none may stay in the text. "Depth [1:8]" becomes "Depth (1 8)".
  std::string out;
  for (const char c : summary) {
    if (c == '[') {
      out += '(';
    } else if (c == ']') {
      out += ')';
    } else if (c == '\\' || c == ':') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string ZshAction(const Entry& entry) {
  switch (entry.hint) {
    // (#i) ignores letter case, and (-.) keeps regular files, links to them included.
    case ValueHint::kTiffFile: return "_files -g \"*.(#i)(tif|tiff)(-.)\"";
    case ValueHint::kFile: return "_files";
    case ValueHint::kFolder: return "_files -/";
    case ValueHint::kKeyword:
    case ValueHint::kFormat: return "(" + Join(entry.words, " ") + ")";
    // To _arguments a single blank means that a value is required but nothing can be suggested for
    // it.
    case ValueHint::kNone: return " ";
  }
  return " ";
}

// ---- fish

std::string FishValue(const Entry& entry) {
  switch (entry.hint) {
    case ValueHint::kTiffFile:
    case ValueHint::kFile: return " -r -F";
    // The single quotes delay the substitution until completion time; unquoted, fish would run it
    // once while loading the script.
    case ValueHint::kFolder: return " -x -a '(__fish_complete_directories)'";
    case ValueHint::kKeyword:
    case ValueHint::kFormat: return " -x -a " + ShellQuoted(Join(entry.words, " "));
    case ValueHint::kNone: return entry.takesValue ? " -x" : "";
  }
  return "";
}

}  // namespace

std::string BashCompletion() {
  // The text stops inside an open case statement, which the loop fills and the last piece closes.
  // For "--input=ab" in one word the script sets option to --input, prefix to --input= and cur to
  // ab, then puts the prefix back before each match, since bash replaces the whole word. When "="
  // breaks words, prefix stays empty.
  std::string out =
      "# bash completion for quarlin, made from its option table when it is built.\n"
      "\n"
      "# Files (\"tiff\": TIFF files and folders, \"any\") or folders matching $cur, blanks kept.\n"
      "_quarlin_files() {\n"
      "  local IFS=$'\\n' f\n"
      "  compopt -o filenames 2> /dev/null\n"
      "  case $1 in\n"
      "    folder) COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
      "    any) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
      "    tiff)\n"
      "      COMPREPLY=()\n"
      "      for f in $(compgen -f -- \"$cur\"); do\n"
      "        [[ -d $f || ${f,,} == *.tif || ${f,,} == *.tiff ]] && COMPREPLY+=(\"$f\")\n"
      "      done ;;\n"
      "  esac\n"
      "}\n"
      "\n"
      "# Words of a keyword option, one a line in $1; the words match in any letter case.\n"
      "_quarlin_words() {\n"
      "  local IFS=$'\\n'\n"
      "  COMPREPLY=($(compgen -W \"$1\" -- \"${cur,,}\"))\n"
      "}\n"
      "\n"
      "_quarlin() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev= option= prefix=\n"
      "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  # \"--input=FILE\" arrives as \"--input\", \"=\", \"FILE\" when \"=\" breaks words, else\n"
      "  # as one word; \"-i FILE\" as two.\n"
      "  if [[ $cur == --*=* ]]; then\n"
      "    option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}\n"
      "  elif [[ $cur == = ]]; then\n"
      "    option=$prev cur=\n"
      "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
      "    option=${COMP_WORDS[COMP_CWORD-2]}\n"
      "  elif [[ $prev == -* && $prev != --* ]]; then\n"
      "    option=$prev\n"
      "  fi\n"
      "  COMPREPLY=()\n"
      "  case ${option,,} in\n";
  std::vector<std::string> names;
  for (const Entry& entry : Entries()) {
    for (const std::string& name : entry.shortNames) names.push_back(name);
    // The trailing "=" is also what the script tests for before it suppresses the blank after a
    // sole match, so the value can be typed at once.
    for (const std::string& name : entry.longNames)
      names.push_back(entry.takesValue ? name + "=" : name);
    if (!entry.takesValue) continue;
    const std::string action = BashValueAction(entry);
    if (action.empty()) continue;
    out += "    " + BashCaseLabels(entry) + ") " + action + " ;;\n";
  }
  // Has to follow the option branches, because case takes the first pattern that matches and "*"
  // matches everything.
  out +=
      "    *)\n"
      "      if [[ -n $option && $option != -* ]] || [[ $cur != -* ]]; then\n"
      "        _quarlin_files any\n"
      "        return\n"
      "      fi\n"
      "      local IFS=$'\\n'\n"
      "      COMPREPLY=($(compgen -W $'" +
      Join(names, "\\n") +
      "' -- \"${cur,,}\"))\n"
      "      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2> "
      "/dev/null\n"
      "      return ;;\n"
      "  esac\n"
      "  [[ -n $prefix ]] && COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n"
      "  return 0\n"
      "}\n"
      "complete -F _quarlin quarlin\n";
  return out;
}

std::string ZshCompletion() {
  std::string out =
      "#compdef quarlin\n"
      "# zsh completion for quarlin, made from its option table when it is built.\n"
      "\n"
      "_arguments -s \\\n";
  for (const Entry& entry : Entries()) {
    // What follows each spelling of the option: its description, then its value's action.
    std::string tail = "[" + ZshDescription(entry.summary) + "]";
    // With the value name NUM and no hint, --width ends up as '--width=-[Set output image
    // width]:NUM: '. The value name is inserted unchanged, so it must not contain a ":".
    if (entry.takesValue) tail += ":" + entry.valueName + ":" + ZshAction(entry);
    for (const std::string& name : entry.shortNames) {
      // A "?" would be a pattern to zsh.
      const std::string spelled = name == "-?" ? "-\\?" : name;
      out += "  ";
      out += ShellQuoted(spelled + tail);
      out += " \\\n";
    }
    for (const std::string& name : entry.longNames) {
      // "=-": the value is written after "=" in the same word, as the program reads it.
      const std::string spelled = entry.takesValue ? name + "=-" : name;
      out += "  ";
      out += ShellQuoted(spelled + tail);
      out += " \\\n";
    }
  }
  // Every spec before this one ends in a line continuation; this one does not, and so ends the
  // _arguments command.
  out += "  '*:file:_files'\n";
  return out;
}

std::string FishCompletion() {
  std::string out =
      "# fish completion for quarlin, made from its option table when it is built.\n"
      "\n";
  for (const Entry& entry : Entries()) {
    std::string line = "complete -c quarlin";
    for (const std::string& name : entry.shortNames) {
      // fish names single-dash options by their letter; "-?" has no such letter.
      if (name.size() == 2 && name[1] != '?') line += " -s " + name.substr(1);
    }
    for (const std::string& name : entry.longNames) line += " -l " + name.substr(2);
    // Nothing was added, so the entry has no spelling fish can use. The literal must stay equal to
    // the one that starts the line.
    if (line == "complete -c quarlin") continue;
    line += FishValue(entry);
    if (!entry.summary.empty()) line += " -d " + ShellQuoted(entry.summary);
    out += line + "\n";
  }
  return out;
}

}  // namespace quarlin::console
