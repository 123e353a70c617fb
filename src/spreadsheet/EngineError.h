#pragma once
// Every failure of the engine: what kind of failure it is and a Chinese description a user can
// act on. The object model turns it into its own error at its boundary.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace lorvane::sheet {

enum class Failure : std::uint8_t {
    BadFile,          // not a workbook, damaged, encrypted, too big
    FileNotFound,
    PathNotFound,     // the folder is missing
    NoPermission,
    NotSupported,     // needs a program that is not installed (LibreOffice)
    InvalidArgument,  // a name or a format the file cannot take
    Failed,           // anything else: out of memory, a tool that did not finish
};

class EngineError : public std::runtime_error {
public:
    EngineError(Failure failure, std::string description)
        : std::runtime_error(description), failure_(failure), description_(std::move(description)) {}
    Failure failure() const { return failure_; }
    const std::string& description() const { return description_; }
private:
    Failure failure_;
    std::string description_;
};

}  // namespace lorvane::sheet
