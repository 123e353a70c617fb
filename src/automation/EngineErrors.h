#pragma once
// Where the object model calls into the engine: an engine failure becomes the object model's
// error with the same description and the number callers know it by.
#include <utility>

#include "base/AutomationError.h"
#include "spreadsheet/EngineError.h"

namespace lorvane {

inline int errorNumberOf(sheet::Failure failure) {
    switch (failure) {
    case sheet::Failure::BadFile: return errc::kBadFile;
    case sheet::Failure::FileNotFound: return errc::kFileNotFound;
    case sheet::Failure::PathNotFound: return errc::kPathNotFound;
    case sheet::Failure::NoPermission: return errc::kPermission;
    case sheet::Failure::NotSupported: return errc::kNotSupported;
    case sheet::Failure::InvalidArgument: return errc::kInvalidCall;
    case sheet::Failure::Failed: break;
    }
    return errc::kMethodFailed;
}

inline AutomationError automationErrorOf(const sheet::EngineError& e) {
    return AutomationError(errorNumberOf(e.failure()), e.description());
}

// Runs `call`, rethrowing an engine failure as an AutomationError.
template <class Call>
decltype(auto) engineCall(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const sheet::EngineError& e) {
        throw automationErrorOf(e);
    }
}

}  // namespace lorvane
