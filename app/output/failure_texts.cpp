#include "app/output/failure_texts.h"

#include <cerrno>
#include <cstring>

#include "app/lang/tr.h"
#include "platform/utf.h"

std::wstring SystemErrorText(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return Tr(L"文件或文件夹不存在");
        case EACCES:
        case EPERM:
        case EROFS:
            return Tr(L"没有写入或读取权限");
        case ENOSPC:
        case EDQUOT:
            return Tr(L"磁盘空间不足");
        case ENAMETOOLONG:
            return Tr(L"文件名过长");
        default:
            break;
    }
    char buffer[256] = {};
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return platform::Utf8ToWide(text != nullptr ? text : "");
}

std::wstring SystemReason(int error) {
    return L": " + SystemErrorText(error);
}
