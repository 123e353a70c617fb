#pragma once
// Numbers shown through a number format code, as the grid shows them and TEXT() returns them.
#include <string>
#include <string_view>

namespace lorvane::sheet {

// `value` under `code` ("0.00", "#,##0", "yyyy\"年\"m\"月\"d\"日\"", "[DBNum1]General", ...).
// Dates are serials of the 1900 system (the engine keeps them so in either date system).
std::string formatNumber(double value, std::string_view code);
// A text under a format's text section ("@", "\"Mr \"@"): the text itself when there is none.
std::string formatText(std::string_view text, std::string_view code);
// The General format: up to 11 characters of a number as a cell shows it.
std::string generalNumberText(double value);

}  // namespace lorvane::sheet
