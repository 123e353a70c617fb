/*
 * Turns errno values into fixed Chinese phrases, several related numbers sharing one phrase; a
 * number not in the table is shown by its value. An error_code of the generic or system category
 * goes through the same table, and codes of any other category show their own message.
 */
#include "base/SystemErrorText.h"

#include <cerrno>

namespace lorvane {

std::string systemErrorText(int err) {
    switch (err) {
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径中有一部分不是文件夹";
    case EACCES:
    case EPERM: return "没有访问权限";
    case EROFS: return "文件系统是只读的";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case ENAMETOOLONG: return "文件名太长";
    case ELOOP: return "符号链接层数太多，可能是循环链接";
    case EISDIR: return "这是一个文件夹";
    case EEXIST: return "已经存在";
    case EBUSY:
    case ETXTBSY: return "文件正被使用";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case EIO: return "读写出错（磁盘或设备故障）";
    case EXDEV: return "不能跨文件系统移动";
    case ENXIO:
    case ENODEV: return "设备不存在";
    case EFBIG: return "文件太大";
    case ENOMEM: return "内存不足";
    case EAGAIN: return "资源暂时不可用";
    case EINVAL: return "参数无效";
    default: return "系统错误，错误号 " + std::to_string(err);
    }
}

std::string systemErrorText(const std::error_code& code) {
    // On POSIX systems, the values of both categories are errno numbers, so one table serves both.
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        return systemErrorText(code.value());
    return "系统错误（" + code.message() + "）";
}

}  // namespace lorvane
