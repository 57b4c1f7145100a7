#pragma once
// The preferences window as data: its nine pages, their panels and rows, and the rules that
// show, hide, enable and disable rows. The window builds, fills, stores and reacts from these
// tables; no page is written out by hand.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "settings/settings.h"

namespace quarlin::desktop::preferences {

// A row that shows no setting (the pcx compression, which has one fixed method).
inline constexpr settings::SettingId kNoSetting = static_cast<settings::SettingId>(0xFFFF);

enum class Control : std::uint8_t {
  List,          // drop-down list of `Preferences` value keys; entry i is the value i
  Language,      // the single literal entry "English"; stores "en"
  Check,         // check box; checked is 1
  Text,          // text field, stored cleaned of blanks at the ends and of tabs and line breaks
  Number,        // digits-only field and a unit list (`values`: unit keys; two keys: a setting)
  Pair,          // slider and spin field over the same range
  OffsetPair,    // slider 0 .. max - min holding value - min; spin field min .. max
  GammaPair,     // slider and spin in hundredths; the spin shows two decimals
  ColourButton,  // swatch button and read-only RRGGBB field
  ColourList,    // image list of the colours of `listSetting`, with "..." to add one
  FontList,      // list of the fonts of `listSetting`, with "..." for the font chooser
  ImageFile,     // text field with "..." for the open-file requester
  DateTime,      // date and time to the minute
  ThemeList,     // the installed themes by display name
  InputFormat,   // image list of the input-format list; selects the input panel
  OutputFormat,  // image list of the output-format list; selects the output panel
  BitDepth,      // `Auto` and the format's bit depths
  Count,         // not a kind: how many there are (control_binders.cpp has one binder each)
};

struct RowSpec {
  std::string_view caption;  // `Preferences` key
  Control control;
  settings::SettingId setting = kNoSetting;
  std::span<const std::string_view> values = {};  // value keys, or unit keys of a Number row
  int minimum = 0;
  int maximum = 0;
  settings::SettingId unitSetting = kNoSetting;  // the unit of a Number row with two units
  settings::SettingId listSetting = kNoSetting;  // the entries of a colour or font list
  std::span<const int> itemData = {};            // per entry; stored is the index all the same
  bool alwaysHidden = false;                     // built and filled, never shown
};

// A panel below the first row of a page, at y 40, 450 x 215.
struct PanelSpec {
  std::string_view name;     // "input:tiff", "output:jpg", "frame", "text", "image"
  std::string_view format;   // the format of an input or output panel, else ""
  bool bitDepthRow = false;  // output panels begin with `Bits Per Pixel`
  std::span<const RowSpec> rows = {};
  int innerHeight = 0;  // scroll area with an inner area 420 high; 0: a plain container
};

struct PageSpec {
  std::string_view name;  // `Preferences` key of the page name
  std::span<const RowSpec> rows = {};
  int innerHeight = 0;  // the whole page scrolls over an inner area this high; 0: it does not
  std::span<const PanelSpec> panels = {};
};

inline constexpr int kPageCount = 9;
std::span<const PageSpec> Pages();

// Shows or enables the rows or the panel named by a rule when the controlling control holds
// one of `onValues` (bit v: the value v), hides or disables them otherwise.
enum class Effect : std::uint8_t { Enable, Show };
struct RuleSpec {
  settings::SettingId controller;
  std::uint32_t onValues;
  Effect effect;
  std::string_view panel;  // a panel name, or "" for the rows
  std::array<settings::SettingId, 5> rows;
};
std::span<const RuleSpec> Rules();

// The geometry of the rows.
inline constexpr int kFirstRowY = 10;
inline constexpr int kRowStep = 30;
inline constexpr int kCaptionDrop = 3;
inline constexpr int kPanelY = 40;

}  // namespace quarlin::desktop::preferences
