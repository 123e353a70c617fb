#pragma once
// System error numbers in words a user reads: messages are Chinese, and the C library's texts
// are English.
#include <string>
#include <system_error>

namespace lorvane {

// What an errno value means, in Chinese ("文件名太长"); unknown numbers give their number.
std::string systemErrorText(int err);
std::string systemErrorText(const std::error_code& code);

}  // namespace lorvane
