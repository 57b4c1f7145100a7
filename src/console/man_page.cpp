/*
 * Builds the finished man page by copying a page source line by line and writing generated option
 * entries where a marker line stands. The entries come from the command descriptions and the
 * option table, whose rows TakesEffect divides between two sections. The helpers append to one
 * output string: names and descriptions go through RoffEscape, while requests such as .TP are
 * added around them unescaped.
 */
#include "console/man_page.h"

#include <vector>

#include "console/option_docs.h"
#include "console/options.h"
#include "settings/keywords.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::console {

namespace {

constexpr std::string_view kCommandMarker = "@COMMAND_OPTIONS@";
constexpr std::string_view kSettingMarker = "@SETTING_OPTIONS@";
constexpr std::string_view kOtherMarker = "@OTHER_FORMAT_OPTIONS@";

std::string Bold(std::string_view text) { return "\\fB" + RoffEscape(text) + "\\fR"; }
std::string Italic(std::string_view text) { return "\\fI" + RoffEscape(text) + "\\fR"; }

std::string JoinWords(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += ", ";
    joined += word;
  }
  return joined;
}

// "--jpg-quality=NUM" in bold and italic, as man pages write an option with its value.
std::string OptionHeading(const OptionRow& row, std::string_view name) {
  // The printed name may be the row's own or its profile name, but the value name is looked up
  // through the row, so both headings show the same value.
  const std::string lower = util::ToLowerAscii(name);
  const std::string_view value = ValueNameOf(row);
  if (value.empty()) return Bold(lower);
  return Bold(lower + "=") + Italic(value);
}

// With the names "-i,--input" and the value FILE this prints as "-i FILE, --input=FILE".
std::string CommandHeading(const CommandDoc& doc) {
  std::string heading;
  for (const std::string_view name : NamesOf(doc)) {
    if (!heading.empty()) heading += ", ";
    if (doc.valueName.empty()) {
      heading += Bold(name);
    } else if (name.starts_with("--")) {
      heading += Bold(std::string(name) + "=") + Italic(doc.valueName);
    } else {
      heading += Bold(name) + " " + Italic(doc.valueName);
    }
  }
  return heading;
}

void AppendCommandOptions(std::string& out) {
  for (const CommandDoc& doc : CommandDocs()) {
    out += ".TP\n" + CommandHeading(doc) + "\n" + RoffEscape(doc.text) + "\n";
  }
}

// The words, range and default of an option, after its description.
std::string Facts(const OptionRow& row, const OptionDoc& doc) {
  std::string facts;
  // A keyword row lists its words and leaves doc.range unread; other rows state a range only when
  // there is one. Each sentence begins with a space because it is appended to the description.
  if (row.kind == OptionKind::kKeyword) {
    facts += " " + std::string(ValueNameOf(row)) +
             " is one of: " + JoinWords(settings::keywords::KeywordList(row.selector)) + ".";
  } else if (!doc.range.empty()) {
    facts += " Range: " + std::string(doc.range) + ".";
  }
  facts += " Default: " + DefaultOf(row) + ".";
  if (!row.profileName.empty()) {
    facts += " In a profile file this option is named " + util::ToLowerAscii(row.profileName) +
             ", and " + util::ToLowerAscii(row.name) + " is ignored there.";
  }
  return facts;
}

// The heading an option is listed under: its setting's group, or the batch's own options.
std::string SectionOf(const OptionRow& row) {
  if (row.kind == OptionKind::kRunValue || row.kind == OptionKind::kRunFlag) return "Batch";
  return std::string(settings::GroupName(settings::Descriptor(row.target).group)) + " settings";
}

void AppendSettingOptions(std::string& out) {
  std::string section;
  for (const OptionRow& row : OptionTable()) {
    if (!TakesEffect(row)) continue;
    // A heading is written only when the group changes, so rows of one group must stand together
    // in the option table or their heading repeats.
    if (const std::string rowSection = SectionOf(row); rowSection != section) {
      out += ".SS " + RoffEscape(rowSection) + "\n";
      section = rowSection;
    }
    const OptionDoc* doc = FindOptionDoc(row.name);
    const OptionDoc none{};
    // A row without a description still gets an entry, made of the generated facts alone.
    const OptionDoc& facts = doc != nullptr ? *doc : none;
    out += ".TP\n" + OptionHeading(row, row.name) + "\n" +
           RoffEscape(std::string(facts.text) + Facts(row, facts)) + "\n";
    if (!row.profileName.empty()) {
      out += ".TP\n" + OptionHeading(row, row.profileName) + "\n" +
             RoffEscape("The name of " + util::ToLowerAscii(row.name) + " in profile files.") +
             "\n";
    }
  }
}

void AppendOtherFormatOptions(std::string& out) {
  for (const OptionRow& row : OptionTable()) {
    if (TakesEffect(row)) continue;
    // Run options never get here, since TakesEffect accepts them, so the target is that of a
    // setting.
    const settings::SettingDescriptor& d = settings::Descriptor(row.target);
    std::string text = "Sets " + std::string(d.key) + ".";
    if (row.kind == OptionKind::kKeyword) {
      text += " " + std::string(ValueNameOf(row)) +
              " is one of: " + JoinWords(settings::keywords::KeywordList(row.selector)) + ".";
    }
    out += ".TP\n" + OptionHeading(row, row.name) + "\n" + RoffEscape(text) + "\n";
  }
}

}  // namespace

// Only the first character is checked for a request, so the text should be a single line. For
// example, a-b\c becomes a\-b\ec.
std::string RoffEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  // A line that begins with "." or "'" would be read as a request.
  if (text.starts_with('.') || text.starts_with('\'')) out += "\\&";
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> RenderManPage(std::string_view pageSource) {
  std::string out;
  int markers = 0;
  while (!pageSource.empty()) {
    const std::size_t end = pageSource.find('\n');
    const std::string_view line = pageSource.substr(0, end);
    pageSource = end == std::string_view::npos ? std::string_view() : pageSource.substr(end + 1);
    // A marker must fill its line exactly; with a trailing space it would be copied as ordinary
    // text.
    if (line == kCommandMarker) {
      AppendCommandOptions(out);
      ++markers;
    } else if (line == kSettingMarker) {
      AppendSettingOptions(out);
      ++markers;
    } else if (line == kOtherMarker) {
      AppendOtherFormatOptions(out);
      ++markers;
    } else {
      out += line;
      out += '\n';
    }
  }
  // The total is what counts: the three marker lines may stand in any order.
  if (markers != 3) return std::nullopt;
  return out;
}

}  // namespace quarlin::console
