/*
 * Lets the rows treat settings of different storage types alike. Each accessor looks up the
 * setting's descriptor and uses it to reach the field in the shared g_settings record, so writes
 * take effect there at once. CleanText touches no setting; it only prepares typed text for
 * storing.
 */
#include "desktop/preferences/setting_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "util/text_util.h"

namespace quarlin::desktop::preferences {

namespace {

const settings::SettingDescriptor& D(settings::SettingId id) { return settings::Descriptor(id); }

}  // namespace

std::int64_t ReadNumber(settings::SettingId id) {
  const auto& d = D(id);
  switch (settings::StorageOf(d.type)) {
    case settings::Storage::Int8: return settings::Int8Field(settings::g_settings, d);
    case settings::Storage::Int32: return settings::Int32Field(settings::g_settings, d);
    // The finite check and the clamp to two billion either way come before rounding, since llround
    // has no defined result for NaN or huge values. 2.6 reads as 3.
    case settings::Storage::Float: {
      const float value = settings::FloatField(settings::g_settings, d);
      return std::isfinite(value) ? std::llround(std::clamp(value, -2.0e9f, 2.0e9f)) : 0;
    }
    case settings::Storage::String:
      return util::ParseLeadingInteger(settings::StringField(settings::g_settings, d));
  }
  return 0;
}

void StoreNumber(settings::SettingId id, std::int64_t value) {
  const auto& d = D(id);
  switch (settings::StorageOf(d.type)) {
    // Clamped before narrowing, so 300 is stored as 127 instead of wrapping to 44.
    case settings::Storage::Int8:
      settings::Int8Field(settings::g_settings, d) =
          static_cast<std::int8_t>(std::clamp<std::int64_t>(value, -128, 127));
      break;
    case settings::Storage::Int32:
      settings::Int32Field(settings::g_settings, d) = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()));
      break;
    case settings::Storage::Float:
      // A float holds whole numbers exactly up to 16777216; larger ones may be rounded.
      settings::FloatField(settings::g_settings, d) = static_cast<float>(value);
      break;
    case settings::Storage::String:
      settings::StringField(settings::g_settings, d) = std::to_string(value);
      break;
  }
}

// The reference points into the live record: appending to it, as the list choosers do, changes the
// setting without a separate store.
std::string& TextSetting(settings::SettingId id) {
  return settings::StringField(settings::g_settings, D(id));
}

std::string CleanText(const std::string& text) {
  auto trimBlanks = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  std::string cleaned;
  for (const char c : trimBlanks(text)) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  return std::string(trimBlanks(cleaned));
}

}  // namespace quarlin::desktop::preferences
