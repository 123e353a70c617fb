/*
 * Builds run outcomes and the texts of their messages. stopStatus tells a stop asked for by the
 * user from a failure by the exception's type, errorText turns an exception into a Chinese
 * sentence for the user, and nameList joins names up to a limit.
 */
#include "runs/RunOutcome.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "base/AutomationError.h"
#include "base/Interruption.h"
#include "base/SystemErrorText.h"
#include "base/Utf8.h"

namespace lorvane::runs {

RunOutcome RunOutcome::refused(std::string message) {
    RunOutcome out;
    out.status = Status::Refused;
    out.message = std::move(message);
    return out;
}

RunOutcome::Status stopStatus(const std::exception& e) {
    // Only a StopRequested, which RunCancelled names, counts as Cancelled; every other exception
    // counts as Failed.
    return dynamic_cast<const StopRequested*>(&e) ? RunOutcome::Status::Cancelled : RunOutcome::Status::Failed;
}

std::string errorText(const std::exception& e) {
    // Order matters: filesystem_error derives from system_error, so it is tested first, and one
    // without a path falls through to the system-error text.
    if (auto* automation = dynamic_cast<const AutomationError*>(&e)) return automation->description();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "内存不足。";
    if (auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&e); file && !file->path1().empty())
        return "无法访问“" + file->path1().string() + "”：" + systemErrorText(file->code()) + "。";
    if (auto* system = dynamic_cast<const std::system_error*>(&e)) return "系统错误（" + systemErrorText(system->code()) + "）。";
    return "内部错误（" + std::string(e.what()) + "）。";
}

std::string nameList(const std::vector<std::string>& names, std::size_t limit) {
    std::string out;
    // With limit 2 and names a, b, c, the result is “a”、“b”……等共 3 个.
    for (std::size_t i = 0; i < names.size() && i < limit; ++i) out += (i ? "、“" : "“") + echoedText(names[i]) + "”";
    if (names.size() > limit) out += "……等共 " + std::to_string(names.size()) + " 个";
    return out;
}

}  // namespace lorvane::runs
