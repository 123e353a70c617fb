#pragma once
// The colour scheme of a workbook's theme part, which theme colours of cell formats refer to.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lorvane::sheet {

// The twelve colours of a scheme in the order the theme part lists them: dk1, lt1, dk2, lt2,
// accent1..6, hlink, folHlink; RGB without alpha. Defaults: the scheme of new workbooks.
struct ThemeColors {
    std::array<std::uint32_t, 12> scheme = {0x000000, 0xFFFFFF, 0x44546A, 0xE7E6E6, 0x4472C4, 0xED7D31,
                                            0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};

    // The colour of a format's theme index. Formats number the first four lt1, dk1, lt2, dk2 (0 is
    // the light background, 1 the dark text), unlike the scheme's own order. False past the end.
    bool rgbOf(std::uint32_t themeIndex, std::uint32_t& rgb) const;
};

// Reads the scheme of a theme part; colours it lacks or cannot read keep their defaults.
ThemeColors readThemeColors(std::string_view xml, const std::string& partName);

}  // namespace lorvane::sheet
