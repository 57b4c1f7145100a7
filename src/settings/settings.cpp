/*
 * Holds the process-wide settings record and the descriptor table through which code reaches its
 * fields by id or by group and key. The table is expanded from the same row list as the record and
 * the ids, so a row's position doubles as its id. A reset walks the table, resolves each row's
 * default to text and stores that text through the typed field accessors, so defaults follow the
 * same conversion rules as other text passed to the setter. The colour parsers at the end stand
 * apart and touch no shared state.
 */
#include "settings/settings.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "settings/formats.h"
#include "settings/identity.h"
#include "util/text_util.h"

namespace quarlin::settings {

Settings g_settings;

namespace {

// clang-format off
constexpr SettingDescriptor kTable[] = {
#define QUARLIN_SETTING_ROW(grp, name, field, kind, fmt, def)                              \
  {SettingId::field, Group::grp, name, ValueType::kind, fmt, def,                          \
   [](Settings& s) -> void* { return &s.field; }},
  QUARLIN_SETTINGS(QUARLIN_SETTING_ROW)
#undef QUARLIN_SETTING_ROW
};

// Indexed by the numeric value of Group, so the order must match that enum. A name left out would
// compile and leave an empty view at the end.
constexpr std::array<std::string_view, kGroupCount> kGroupNames = {
  "General", "Window", "Interface", "Input", "Output", "Transform",
  "Adjustment", "Frame", "Watermark", "Advanced", "File", "Privacy",
};
// clang-format on

int CentredPosition(int screen, int window) {
  // A 1920 pixel screen and a 510 pixel window give 705. An unknown screen size of 0, or a screen
  // no larger than the window, gives the fixed position 100.
  return screen > window ? (screen - window) / 2 : 100;
}

std::int32_t Now() { return static_cast<std::int32_t>(util::LocalClockSeconds()); }

}  // namespace

std::string_view GroupName(Group group) { return kGroupNames[static_cast<std::size_t>(group)]; }

std::span<const SettingDescriptor> SettingTable() { return kTable; }

// The id is used as an index without a range check, so it must be one of the enumerators.
const SettingDescriptor& Descriptor(SettingId id) { return kTable[static_cast<std::size_t>(id)]; }

const SettingDescriptor* FindSetting(std::string_view group, std::string_view key) {
  // Both parts must match because keys repeat across groups: "Format" stands in Input and Output,
  // "Image Rotation" in Transform and Watermark.
  for (const auto& d : kTable) {
    if (util::EqualsIgnoreCase(GroupName(d.group), group) && util::EqualsIgnoreCase(d.key, key))
      return &d;
  }
  return nullptr;
}

const SettingDescriptor* BitDepthSetting(std::string_view formatId) {
  return FindSetting("Output", util::ToUpperAscii(formatId) + " BPP");
}

std::int8_t& Int8Field(Settings& record, const SettingDescriptor& d) {
  assert(StorageOf(d.type) == Storage::Int8);
  // The accessor returns an untyped pointer, so the cast is valid only when the descriptor's
  // storage kind is the one asserted above.
  return *static_cast<std::int8_t*>(d.address(record));
}
std::int32_t& Int32Field(Settings& record, const SettingDescriptor& d) {
  assert(StorageOf(d.type) == Storage::Int32);
  return *static_cast<std::int32_t*>(d.address(record));
}
std::int32_t Int32Value(const Settings& record, const SettingDescriptor& d) {
  // Only read: the descriptor's accessor is written for the mutable record.
  return Int32Field(const_cast<Settings&>(record), d);
}
float& FloatField(Settings& record, const SettingDescriptor& d) {
  assert(StorageOf(d.type) == Storage::Float);
  return *static_cast<float*>(d.address(record));
}
std::string& StringField(Settings& record, const SettingDescriptor& d) {
  assert(StorageOf(d.type) == Storage::String);
  return *static_cast<std::string*>(d.address(record));
}

void SetFromText(Settings& record, const SettingDescriptor& d, std::string_view text) {
  switch (StorageOf(d.type)) {
    case Storage::Int8:
      // The narrowing wraps: "200" is stored as -56 and "300" as 44.
      Int8Field(record, d) = static_cast<std::int8_t>(util::ParseLeadingInteger(text));
      break;
    case Storage::Int32:
      Int32Field(record, d) = static_cast<std::int32_t>(util::ParseLeadingInteger(text));
      break;
    case Storage::Float: FloatField(record, d) = util::ParseLeadingReal(text); break;
    case Storage::String: StringField(record, d) = std::string(text); break;
  }
}

std::string DefaultText(const SettingDescriptor& d, bool console, ScreenSize screen) {
  const std::string_view def = d.defaultValue;
  // A leading "@" marks a computed default, so a literal default cannot begin with that character.
  if (def.empty() || def.front() != '@') return std::string(def);
  if (def == "@now") return std::to_string(Now());
  if (def == "@input-format") return std::string(formats::InputFormatList().front());
  if (def == "@output-format") return std::string(formats::OutputFormatList().front());
  if (def == "@legal-notice") return std::string(LegalNotice());
  if (def == "@keep-aspect") return console ? "0" : "1";
  if (def == "@update-range") {
    return std::to_string(ScheduledUpdateCheckByDefault() ? kUpdateRangeMonthly
                                                          : kUpdateRangeNever);
  }
  // 510 here and 260 below repeat the default Width and Height of the Window rows; change them
  // together or the first window is off centre.
  if (def == "@centre-x") return std::to_string(CentredPosition(screen.width, 510));
  if (def == "@centre-y") return std::to_string(CentredPosition(screen.height, 260));
  // With asserts compiled out, an unknown name yields empty text, which an integer field stores as
  // 0.
  assert(false && "unknown computed default");
  return {};
}

void ResetSettings(bool console, ScreenSize screen) {
  for (const auto& d : kTable) SetFromText(g_settings, d, DefaultText(d, console, screen));
}

namespace {
int HexPair(std::string_view pair) {
  int value = 0;
  for (char c : pair) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      break;
    value = value * 16 + digit;
  }
  return value;
}
}  // namespace

Rgb ParseColor(std::string_view colour) {
  // Exactly six characters are needed, so "#FF0000" with its seven gives black.
  if (colour.size() != 6) return {};
  return {static_cast<std::uint8_t>(HexPair(colour.substr(0, 2))),
          static_cast<std::uint8_t>(HexPair(colour.substr(2, 2))),
          static_cast<std::uint8_t>(HexPair(colour.substr(4, 2)))};
}

Rgba ParseColorAlpha(std::string_view colour, int alpha) {
  const Rgb rgb = ParseColor(colour);
  // Alpha keeps its low 8 bits: 256 becomes 0 and -1 becomes 255.
  return {rgb.red, rgb.green, rgb.blue, static_cast<std::uint8_t>(alpha)};
}

}  // namespace quarlin::settings
