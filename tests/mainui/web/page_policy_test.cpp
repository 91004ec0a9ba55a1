// What service pages may make the program do: the table of page calls
// through a login dialog on the fake engine, and the script literals.

#include "mainui/web/page_policy.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/mainui/web/wke_dlg_fixture.h"

namespace {

using namespace kit;
using namespace webtest;

// Each case has one page call: the function, its arguments and the calling origin. It then lists
// the links expected to be opened, the clipboard text and the register path read afterwards.
struct PolicyCase {
    const char* what;
    std::wstring origin;
    std::wstring function;
    std::vector<webengine::WebValue> args;
    std::vector<std::wstring> opened;  // links handed to the browser
    std::wstring clipboard;
    std::wstring registerPath;
};
// Makes gtest print a case as its what text.
void PrintTo(const PolicyCase& c, std::ostream* os) {
    *os << c.what;
}

// The register path expected when a case leaves it alone. A path accepted from the page is stored
// with a trailing "?", so "Index/UserLogin/RegNew" reads back as "Index/UserLogin/RegNew?".
const std::wstring kDefaultPath = L"Index/UserLogin/DoRegister?";

class PagePolicy : public WkeDlgFixture, public ::testing::WithParamInterface<PolicyCase> {};

// Each run loads the page, makes one page call and closes the dialog, which yields IDCANCEL. Only
// then are the shell's opened targets, the clipboard and the register path compared.
TEST_P(PagePolicy, OnlyTheServiceActsAndOnlyWithSafeValues) {
    const PolicyCase& c = GetParam();
    auto dlg = MakeDialog(WkeDlgMode_Login);
    EXPECT_EQ(RunDialog(*dlg, {PageLoads(), PageCalls(c.function, c.args, c.origin), Close(*dlg)}),
              IDCANCEL);
    std::vector<std::wstring> opened;
    for (const auto& call : shell.calls) opened.push_back(call.target);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(clipboard.text, c.clipboard);
    // The register path is read from the class through a static accessor, not from the dialog
    // object.
    EXPECT_EQ(SDlgWke::RegisterPagePath(), c.registerPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, PagePolicy,
                         ::testing::Values(PolicyCase{"service opens https",
                                                      kServiceOrigin,
                                                      L"jsLoginDlgNotify",
                                                      {Num(11), Text(L"https://x")},
                                                      {L"https://x"},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{"foreign origin opens nothing",
                                                      kForeignOrigin,
                                                      L"jsLoginDlgNotify",
                                                      {Num(11), Text(L"https://x")},
                                                      {},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{
                                               "plain http of the service's host is another origin",
                                               L"http://svc.test",
                                               L"jsLoginDlgNotify",
                                               {Num(11), Text(L"https://x")},
                                               {},
                                               L"",
                                               kDefaultPath},
                                           PolicyCase{"local file refused",
                                                      kServiceOrigin,
                                                      L"jsLoginDlgNotify",
                                                      {Num(11), Text(L"file:///etc/passwd")},
                                                      {},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{"script refused",
                                                      kServiceOrigin,
                                                      L"jsLoginDlgNotify",
                                                      {Num(11), Text(L"javascript:alert(1)")},
                                                      {},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{"program path refused",
                                                      kServiceOrigin,
                                                      L"jsLoginDlgNotify",
                                                      {Num(11), Text(L"/usr/bin/x")},
                                                      {},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{"other scheme refused",
                                                      kServiceOrigin,
                                                      L"jsLoginDlgNotify",
                                                      {Num(11), Text(L"smb://h/s")},
                                                      {},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{"clipboard from the service",
                                                      kServiceOrigin,
                                                      L"jsCopyTextData",
                                                      {Text(L"code 42")},
                                                      {},
                                                      L"code 42",
                                                      kDefaultPath},
                                           PolicyCase{"clipboard not from elsewhere",
                                                      kForeignOrigin,
                                                      L"jsCopyTextData",
                                                      {Text(L"code 42")},
                                                      {},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{"a function of another mode is not bound",
                                                      kServiceOrigin,
                                                      L"fb_OpenUrl",
                                                      {Text(L"https://x")},
                                                      {},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{"register path upwards refused",
                                                      kServiceOrigin,
                                                      L"jsLoginDlgNotify",
                                                      {Num(12), Text(L"../x")},
                                                      {},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{"register path elsewhere refused",
                                                      kServiceOrigin,
                                                      L"jsLoginDlgNotify",
                                                      {Num(12), Text(L"https://evil/")},
                                                      {},
                                                      L"",
                                                      kDefaultPath},
                                           PolicyCase{"register path of the service",
                                                      kServiceOrigin,
                                                      L"jsLoginDlgNotify",
                                                      {Num(12), Text(L"Index/UserLogin/RegNew")},
                                                      {},
                                                      L"",
                                                      L"Index/UserLogin/RegNew?"}));

// The About mode shows that jsGetSystemInfo answers the service origin and gives an empty string
// to any other. It is answered through CallConstant and does not appear among the bound functions.
TEST_F(WkeDlgFixture, SystemInfoOnlyInServicePages) {
    auto dlg = MakeDialog(WkeDlgMode_About);
    std::vector<std::wstring> functions;
    std::wstring fromService = L"unset";
    std::wstring fromElsewhere = L"unset";
    EXPECT_EQ(RunDialog(*dlg, {PageLoads(),
                               [&] {
                                   fromService =
                                       View()->CallConstant(L"jsGetSystemInfo", kServiceOrigin);
                                   fromElsewhere =
                                       View()->CallConstant(L"jsGetSystemInfo", kForeignOrigin);
                                   // The bound functions are copied while the dialog is still
                                   // open, because the step runs before Close.
                                   functions = View()->bindings.functions;
                                   return true;
                               },
                               Close(*dlg)}),
              IDCANCEL);
    EXPECT_EQ(fromService, L"{\"os\":\"Debian\"}");
    EXPECT_EQ(fromElsewhere, L"");
    // The mode's functions and the common ones, nothing else.
    EXPECT_EQ(functions, (std::vector<std::wstring>{L"jsCopyTextData", L"jsCommonTipDlg",
                                                    L"jsAboutDlgNotify"}));
}

// From these cases, a service path is relative, non-empty text made of letters, dots, dashes,
// underscores and single slashes. A whole ".." segment, a leading "/", a scheme, an empty segment,
// "?" and spaces are all refused. "a..b" passes because ".." only counts as a whole segment.
TEST(PagePolicyValues, ServicePathsAndLinks) {
    struct PathCase {
        std::wstring path;
        bool ok;
    };
    for (const PathCase& c :
         {PathCase{L"Index/UserLogin/DoRegister", true}, PathCase{L"a.b-c_d/e", true},
          PathCase{L"../x", false}, PathCase{L"a/../x", false}, PathCase{L"..", false},
          PathCase{L"/abs", false}, PathCase{L"https://evil/", false}, PathCase{L"a//b", false},
          PathCase{L"a?b", false}, PathCase{L"", false}, PathCase{L"a b", false},
          PathCase{L"a..b", true}}) {
        EXPECT_EQ(IsServicePath(c.path), c.ok) << std::string(c.path.begin(), c.path.end());
    }
    struct LinkCase {
        std::wstring url;
        bool ok;
    };
    // An allowed link has an http or https scheme in any letter case and a non-empty host. It
    // contains no spaces or control characters, and any other scheme is refused.
    for (const LinkCase& c : {LinkCase{L"https://x", true}, LinkCase{L"HTTP://x/y?z", true},
                              LinkCase{L"https://", false}, LinkCase{L"https:///etc", false},
                              LinkCase{L"mailto:a@b", false}, LinkCase{L"https://x/a b", false},
                              LinkCase{L"https://x/\n", false}, LinkCase{L"ftp://x", false}}) {
        EXPECT_EQ(IsPageLinkAllowed(c.url), c.ok) << std::string(c.url.begin(), c.url.end());
    }
}

TEST(PagePolicyValues, ScriptArgumentsStayOneLiteral) {
    // The backslash becomes "\\\\", the newline "\\n" and the double quote "\\\"", while the
    // single quote is left alone. The call is written as name, parenthesised literal and ";".
    EXPECT_EQ(ScriptCall(L"adStatus", L"it's \\ a\nb\"c"), L"adStatus(\"it's \\\\ a\\nb\\\"c\");");
    EXPECT_EQ(JsonStringLiteral(std::wstring(1, wchar_t(0x2028)) + L"</script>"),
              L"\"\\u2028\\u003c/script>\"");
    // A character above U+FFFF is written as a surrogate pair. Here 0x1F600 minus 0x10000 is
    // 0xF600. The high half is 0xD800 plus (0xF600 >> 10), which is 0xD83D. The low half is 0xDC00
    // plus (0xF600 & 0x3FF), which is 0xDE00.
    EXPECT_EQ(JsonStringLiteral(std::wstring(1, wchar_t(0x1F600))), L"\"\\ud83d\\ude00\"");
    EXPECT_EQ(JsonStringLiteral(std::wstring(1, wchar_t(1))), L"\"\\u0001\"");
}

}  // namespace
