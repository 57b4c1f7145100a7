#pragma once
// The conversion settings: one process-wide record of every setting, addressed by
// configuration group and key. The record is generated from settings_table.h, which also
// yields the descriptor table that drives defaults, config.ini, options and the echo.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/settings_table.h"

namespace quarlin::settings {

enum class Group : std::uint8_t {
  General,
  Window,
  Interface,
  Input,
  Output,
  Transform,
  Adjustment,
  Frame,
  Watermark,
  Advanced,
  File,
  Privacy,
};
inline constexpr std::size_t kGroupCount = 12;

// The group's name as config.ini spells it ("Output").
std::string_view GroupName(Group group);

enum class ValueType : std::uint8_t {
  Switch,      // int8_t, 0 or 1
  Code8,       // int8_t keyword code
  Byte,        // int8_t small number (desktop interface values)
  Code32,      // int32_t keyword code
  Integer,     // int32_t
  DateTime,    // int32_t seconds since 1970 on the local clock
  Real,        // float
  Text,        // std::string
  Colour,      // std::string RRGGBB
  ColourList,  // std::string, comma-separated colours
  FontList,    // std::string, comma-separated font names
};

enum class Storage : std::uint8_t { Int8, Int32, Float, String };
constexpr Storage StorageOf(ValueType type) {
  switch (type) {
    case ValueType::Switch:
    case ValueType::Code8:
    case ValueType::Byte: return Storage::Int8;
    case ValueType::Code32:
    case ValueType::Integer:
    case ValueType::DateTime: return Storage::Int32;
    case ValueType::Real: return Storage::Float;
    default: return Storage::String;
  }
}

namespace detail {
template <ValueType T>
struct StorageType;
template <>
struct StorageType<ValueType::Switch> {
  using type = std::int8_t;
};
template <>
struct StorageType<ValueType::Code8> {
  using type = std::int8_t;
};
template <>
struct StorageType<ValueType::Byte> {
  using type = std::int8_t;
};
template <>
struct StorageType<ValueType::Code32> {
  using type = std::int32_t;
};
template <>
struct StorageType<ValueType::Integer> {
  using type = std::int32_t;
};
template <>
struct StorageType<ValueType::DateTime> {
  using type = std::int32_t;
};
template <>
struct StorageType<ValueType::Real> {
  using type = float;
};
template <>
struct StorageType<ValueType::Text> {
  using type = std::string;
};
template <>
struct StorageType<ValueType::Colour> {
  using type = std::string;
};
template <>
struct StorageType<ValueType::ColourList> {
  using type = std::string;
};
template <>
struct StorageType<ValueType::FontList> {
  using type = std::string;
};
}  // namespace detail

// The record: one field per row of the table, in table order.
struct Settings {
#define QUARLIN_SETTING_FIELD(grp, name, field, kind, fmt, def) \
  detail::StorageType<ValueType::kind>::type field{};
  QUARLIN_SETTINGS(QUARLIN_SETTING_FIELD)
#undef QUARLIN_SETTING_FIELD
};

// Identifies a setting; the value equals the row's index in the descriptor table.
enum class SettingId : std::uint16_t {
#define QUARLIN_SETTING_ID(grp, name, field, kind, fmt, def) field,
  QUARLIN_SETTINGS(QUARLIN_SETTING_ID)
#undef QUARLIN_SETTING_ID
};

struct SettingDescriptor {
  SettingId id;
  Group group;
  std::string_view key;
  ValueType type;
  std::string_view format;        // the format id a per-format key belongs to, else ""
  std::string_view defaultValue;  // literal default, or "@name" for a computed one
  void* (*address)(Settings&);    // the field inside a record
};

// Every setting, in config.ini order.
std::span<const SettingDescriptor> SettingTable();
const SettingDescriptor& Descriptor(SettingId id);
// Group and key are matched without regard to letter case, as config.ini reads them.
const SettingDescriptor* FindSetting(std::string_view group, std::string_view key);
// The output format's own bit-depth setting (`Output` / `JPG BPP` for "jpg"); null when the
// format has none.
const SettingDescriptor* BitDepthSetting(std::string_view formatId);

// The process-wide record. Tests call ResetSettings in their set-up.
extern Settings g_settings;

// Typed access to a field through its descriptor (for the table-driven readers and writers).
std::int8_t& Int8Field(Settings& record, const SettingDescriptor& d);
std::int32_t& Int32Field(Settings& record, const SettingDescriptor& d);
std::int32_t Int32Value(const Settings& record, const SettingDescriptor& d);
float& FloatField(Settings& record, const SettingDescriptor& d);
std::string& StringField(Settings& record, const SettingDescriptor& d);

// Stores a value given as text by the rules of the descriptor's type: integers and bytes take
// the leading optional sign and decimal digits (none gives 0, bytes keep the low 8 bits), reals
// read "." as the decimal separator and the words +Infinity, -Infinity and NaN, texts are kept.
void SetFromText(Settings& record, const SettingDescriptor& d, std::string_view text);

// The screen the desktop centres its first window on; the console knows none.
struct ScreenSize {
  int width = 0;
  int height = 0;
};

// Sets every value of `g_settings` to its default. The console form differs only in
// `Keep Aspect Ratio` (0 instead of 1). Date-time defaults read the clock.
void ResetSettings(bool console, ScreenSize screen = {});

// The default of one setting as text, with the computed defaults resolved.
std::string DefaultText(const SettingDescriptor& d, bool console, ScreenSize screen = {});

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};
struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Rgba&) const = default;
};

// "RRGGBB" to its components; any other length is black. Each pair reads hexadecimal digits
// until the first character that is not one ("5G" gives 5).
Rgb ParseColor(std::string_view colour);
Rgba ParseColorAlpha(std::string_view colour, int alpha);

}  // namespace quarlin::settings
