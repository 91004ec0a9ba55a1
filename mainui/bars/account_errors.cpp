/*
 * Turns an account-service error code into the caption's message by looking it up in a fixed
 * table, falling back to an unknown-error text.
 */
#include "mainui/bars/account_errors.h"

#include <map>

#include "app/lang/tr.h"

namespace mainui {

namespace {

// Source texts; translated when asked, so that a later language shows.
const std::map<intptr_t, const wchar_t*>& AccountErrorTexts() {
    static const std::map<intptr_t, const wchar_t*> texts = {
        {-10001, L"网络异常，请重新登录"},
        {-10002, L"服务器json解析异常，请重新登录"},
        {-10003, L"用户信息返回异常，请重新登录"},
        {-1, L"用户信息返回异常，请重新登录"},
        {-10, L"当前账号已达到最大的同时登录设备数"},
        {-10005, L"获取用户信息出现未知错误"},
        {-10006, L"无法同步用户信息"},
    };
    return texts;
}

constexpr wchar_t kUnknownError[] = L"未知的错误，请联系客服";

}  // namespace

std::wstring AccountErrorText(intptr_t code) {
    // Code 1 yields empty text. Otherwise -10 finds its own entry, while a code such as 42 that is
    // not in the table gets kUnknownError; Tr runs on every call.
    if (code == 1) return {};
    const auto& texts = AccountErrorTexts();
    const auto found = texts.find(code);
    return Tr(found != texts.end() ? found->second : kUnknownError);
}

}  // namespace mainui
