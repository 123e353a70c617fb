#pragma once
// How a worksheet part writes cell values that are not plain numbers or texts: error literals
// and ISO 8601 dates.
#include <cstdint>
#include <string_view>

namespace lorvane::sheet {

// Error literals, including the newer ones (#SPILL!, #CALC!) that the object model has no name for.
std::uint16_t errorCodeFromText(std::string_view text);
std::string_view errorTextFromCode(std::uint16_t code);

// Serial day number of an ISO 8601 date-time ("2024-05-01T12:00:00"); false when it is none
// or lies before 1899-12-30 (no serial holds it).
bool isoDateToSerial(std::string_view text, double& serial);

}  // namespace lorvane::sheet
