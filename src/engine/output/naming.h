#pragma once
// Output file names: the file-name mask and its tokens, the output path, the file time.

#include <string>
#include <string_view>

#include "engine/page_context.h"

namespace quarlin::settings {
struct Settings;
}

namespace quarlin::engine {

// Replaces every occurrence of `token` (any letter case) in `text` by its value for `page`;
// a text that is not one of the 19 tokens leaves `text` unchanged.
std::string ExpandToken(std::string_view text, std::string_view token, const PageContext& page);
// The 19 tokens, in their processing order.
std::string_view FileNameToken(int index);
inline constexpr int kFileNameTokenCount = 19;
// Every token of `text` (any letter case) replaced by its value, the tokens in their order;
// the values are not searched for tokens again.
std::string ExpandFileNameTokens(std::string_view text, const PageContext& page);
std::string ExpandFileNameMask(const PageContext& page);
std::string OutputPath(const PageContext& page);
// Every page of the file as it is stored, numbered in the output names when all of several
// pages are written and the mask does not number them itself.
bool NeedsFrameSuffix(const settings::Settings& s, int pageCount);
// Inserts "[frame]" in front of the last extension of a multi-page output path's file name,
// or at its end when it has none.
std::string WithFrameSuffix(const std::string& path, int frameNumber);
// Gives the written file the time `File Timestamp` of `s` chooses.
void ApplyFileTimestamp(const std::string& outputPath, const std::string& inputPath,
                        const settings::Settings& s);

}  // namespace quarlin::engine
