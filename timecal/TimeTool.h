// The time tool's texts and its banner.
#pragma once

#include <string>

namespace quil::timecal {

inline constexpr const char *WindowCaption = "Quilmet                   万年历"; // 19 blanks
// Runs of 3, 6, 4, 4, 4, 2, 6, 6, 4 and 4 blanks put each caption over its column.
inline constexpr const char *ColumnCaptions =
    "   年      月    日    星期    天  数      年      月    日    星期";
inline constexpr const char *FetchCaption = "取时";
inline constexpr const char *SetClockCaption = "对时";
inline constexpr const char *NetTimePlaceholder = "网络时间";
inline constexpr const char *LocalTimePlaceholder = "本地时间";

// The product's rights line, CR LF, the maker's web address and contact address separated by four
// ideographic spaces.
std::string BannerText();

} // namespace quil::timecal
