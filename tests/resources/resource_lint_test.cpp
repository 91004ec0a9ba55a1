// The resource lint on the program's own resources and code, and on a small
// set of faulty resources and code that shows it finds each kind of fault.

#include "tests/resources/resource_lint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/error_table.h"
#include "kit/app/application.h"
#include "mainui/uidefs/program_translation.h"
#include "mainui/uidefs/ui_def_loader.h"
#include "mainui/uidefs/ui_tables.h"
#include "platform/utf.h"
#include "uiext/lang/language_pack.h"

// Declares the two embedded file sets used below: FhResources() backs the program fixture and
// FaultyLintResources() the faulty one, each passed by address to its fixture's SApplication.
KIT_DECLARE_EMBEDDED_FILES(FhResources);
KIT_DECLARE_EMBEDDED_FILES(FaultyLintResources);

namespace {

namespace fs = std::filesystem;
using reslint::Problems;
using reslint::ResourceLint;

// Puts each problem on its own indented line after a newline, converted to UTF-8 so gtest can
// stream it; an empty list yields an empty string, so a passing check adds nothing to the output.
std::string Show(const Problems& problems) {
    std::string text;
    for (const std::wstring& p : problems) text += "\n  " + platform::WideToUtf8(p);
    return text;
}

// The program's resources as start-up installs them.
class ProgramLint : public ::testing::Test {
protected:
    // The provider is initialised with the application's own instance handle before AddResProvider
    // registers it under the UIDEF:XML_INIT entry from UiRes(); the named-ID table is installed
    // before any layout is loaded, and the translation and global definitions come last, once the
    // provider can serve their files.
    ProgramLint() {
        provider = kit::CreateResProvider(kit::RES_PE);
        provider->Init(reinterpret_cast<kit::WPARAM>(app.GetInstance()), 0);
        app.InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), kit::TRUE);
        app.AddResProvider(provider, UiRes().UIDEF.XML_INIT);
        translation = std::make_unique<ProgramTranslation>(&FhResources());
        LoadGlobalUiDefs(defs, app.GetInstance(), L"default");
    }

    // The application is declared before provider, translation and defs, so it is built first and
    // destroyed last, after everything that refers to it.
    kit::SApplication app{nullptr, &FhResources(), L"MainClsFHVIDEOCOMPRESSOR"};
    kit::SAutoRefPtr<kit::IResProvider> provider;
    std::unique_ptr<ProgramTranslation> translation;
    GlobalUiDefs defs;
};

// Each test builds its own ResourceLint on app.GetInstance(), the same handle the provider was
// initialised with.
TEST_F(ProgramLint, EveryIndexEntryIsThereAndParses) {
    const Problems problems = ResourceLint(app, app.GetInstance()).CheckIndex();
    EXPECT_TRUE(problems.empty()) << Show(problems);
}

TEST_F(ProgramLint, EveryReferenceIsDefined) {
    const ResourceLint lint(app, app.GetInstance());
    // Skin names are only checked once some skin definition is indexed, so this prints a note
    // instead of failing.
    if (!lint.HasSkinDefinitions()) {
        std::printf("no skin definitions indexed yet: skin names are not checked\n");
    }
    const Problems problems = lint.CheckReferences();
    EXPECT_TRUE(problems.empty()) << Show(problems);
}

TEST_F(ProgramLint, EveryWidgetNameHasItsId) {
    const Problems problems = ResourceLint(app, app.GetInstance()).CheckWidgetNames();
    EXPECT_TRUE(problems.empty()) << Show(problems);
}

TEST_F(ProgramLint, EveryLayoutTextTranslates) {
    // ASSERT ends the test here, so the layout texts are checked only with the program translation
    // loaded.
    ASSERT_TRUE(translation->Loaded());
    const Problems problems = ResourceLint(app, app.GetInstance()).CheckLayoutTexts();
    EXPECT_TRUE(problems.empty()) << Show(problems);
}

TEST_F(ProgramLint, CodeTextsTranslateAndCodeNamesExist) {
    // FH_SOURCE_DIR comes from the build; only these four folders under it are scanned.
    const fs::path source = FH_SOURCE_DIR;
    const Problems problems =
        ResourceLint(app, app.GetInstance())
            .CheckCode({source / "app", source / "uiext", source / "mainui", source / "online"});
    EXPECT_TRUE(problems.empty()) << Show(problems);
}

// The engine's messages end up in a failed job's error text.
TEST_F(ProgramLint, EngineMessagesTranslate) {
    // Only rows whose message holds CJK need a translation; each is looked up in the "text"
    // context, while the program's own messages below are checked without that filter.
    for (const MCErrorRow& row : MCErrorTable()) {
        const std::wstring message = platform::Utf8ToWide(row.message);
        if (!reslint::HasCjk(message)) continue;
        EXPECT_FALSE(reslint::HasCjk(app.tr(message, L"text"))) << row.name;
    }
    for (const char* own : MCOwnMessages()) {
        EXPECT_FALSE(reslint::HasCjk(app.tr(platform::Utf8ToWide(own), L"text"))) << own;
    }
}

// Every resource of a group the resource-name table covers has its row, so
// code can name it.
TEST_F(ProgramLint, EveryIndexedResourceHasItsRowInTheNameTable) {
    // The type is the text before the first ':', e.g. "LAYOUT" for "LAYOUT:XML_MAIN"; a name with
    // no colon keeps its whole text, because find returns npos. Groups with no row in the table
    // are skipped, and every other name must match some row's full name exactly.
    for (const std::wstring& res : provider->GetResourceNames()) {
        const std::wstring type = res.substr(0, res.find(L':'));
        const auto rows = UiResRows();
        const bool groupCovered = std::any_of(
            rows.begin(), rows.end(), [&](const UiResRow& row) { return row.type == type; });
        if (!groupCovered) continue;
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const UiResRow& row) {
            return row.full == res;
        })) << platform::WideToUtf8(res);
    }
}

// --- the lint itself, on faulty resources and code ---

class FaultyLint : public ::testing::Test {
protected:
    FaultyLint() {
        provider = kit::CreateResProvider(kit::RES_PE);
        provider->Init(reinterpret_cast<kit::WPARAM>(app.GetInstance()), 0);
        // The IDs follow _name_start at 65535, and the count 5 passed below matches the array;
        // not_in_table is deliberately absent so the widget check has one name to report.
        static const kit::SNamedID kIds[] = {{L"_name_start", 65535},
                                             {L"img_icon", 65536},
                                             {L"txt_body", 65537},
                                             {L"txt_ok", 65538},
                                             {L"txt_untranslated", 65539}};
        app.InitXmlNamedID(kIds, 5, kit::TRUE);
        // Unlike the program fixture, the UIDEF entry is named literally, and a translator manager
        // is installed directly with the English pack from "lang:en". The EXPECTs here record a
        // failure but let set-up go on.
        app.AddResProvider(provider, L"UIDEF:XML_INIT");
        app.SetTranslator(manager.get());
        kit::SXmlDoc pack;
        EXPECT_TRUE(app.LoadXml(pack, L"lang:en"));
        EXPECT_TRUE(ShareCode::InstallLanguagePack(*manager, pack, true));
        LoadGlobalUiDefs(defs, app.GetInstance(), L"default");
    }
    // Detaches the translator while the manager member is still alive; members are destroyed only
    // after this body runs.
    ~FaultyLint() override { app.SetTranslator(nullptr); }

    // Each expected problem is reported, each sound item is not.
    static void ExpectFound(const Problems& problems, std::initializer_list<const wchar_t*> found,
                            std::initializer_list<const wchar_t*> notFound) {
        // Matching is by substring, so each expected part only needs to be a distinctive fragment
        // of some line, and a notFound part fails if it appears anywhere in any reported line.
        auto reported = [&](const wchar_t* part) {
            return std::any_of(problems.begin(), problems.end(), [&](const std::wstring& p) {
                return p.find(part) != std::wstring::npos;
            });
        };
        for (const wchar_t* part : found) {
            EXPECT_TRUE(reported(part))
                << platform::WideToUtf8(part) << " missing from" << Show(problems);
        }
        for (const wchar_t* part : notFound) {
            EXPECT_FALSE(reported(part))
                << platform::WideToUtf8(part) << " wrongly in" << Show(problems);
        }
    }

    kit::SApplication app{nullptr, &FaultyLintResources(), L"MainClsTest"};
    kit::SAutoRefPtr<kit::IResProvider> provider;
    kit::SAutoRefPtr<kit::ITranslatorMgr> manager = kit::CreateTranslatorMgr();
    GlobalUiDefs defs;
};

// LAYOUT:XML_BAD, UIDEF:XML_INIT and lang:en are indexed entries that must pass the index check.
TEST_F(FaultyLint, FindsBrokenIndexEntries) {
    ExpectFound(ResourceLint(app, app.GetInstance()).CheckIndex(),
                {L"unknown group SOUNDS", L"LAYOUT:XML_GONE: no file", L"LAYOUT:XML_ESCAPE",
                 L"LAYOUT:XML_BROKEN: not well-formed", L"PNG:NOT_AN_IMAGE: not a PNG"},
                {L"LAYOUT:XML_BAD", L"UIDEF:XML_INIT", L"lang:en"});
}

// Definitions local to a layout (local_class, local_skin) must count as defined, and skin names
// are checked here because this resource set indexes skin definitions.
TEST_F(FaultyLint, FindsUndefinedReferences) {
    ExpectFound(
        ResourceLint(app, app.GetInstance()).CheckReferences(),
        {L"class no_such_class is not defined", L"colour @color/no_such_colour",
         L"skin gs_missing is not defined", L"string @string/no_such_string",
         L"resource LAYOUT:XML_NONE is not indexed", L"resource PNG:NO_SUCH_IMAGE",
         L"image \"bare_name\" is not TYPE:name", L"skin skin_in_class_missing"},
        {L"local_class", L"local_skin", L"known_class ", L"skin gs_known", L"@string/title"});
}

TEST_F(FaultyLint, FindsWidgetsWithoutIds) {
    ExpectFound(ResourceLint(app, app.GetInstance()).CheckWidgetNames(), {L"widget not_in_table"},
                {L"widget txt_ok", L"widget img_icon"});
}

// Problems are matched by the untranslated text itself; 确定 has a translation and must not be
// reported.
TEST_F(FaultyLint, FindsUntranslatedLayoutTexts) {
    ExpectFound(ResourceLint(app, app.GetInstance()).CheckLayoutTexts(),
                {L"未翻译的文字", L"正文没有翻译"}, {L"确定"});
}

// The same Tr() text is reported in context "other_context" but not in "text", so the check uses
// each call's own context; names inside comments must not be reported.
TEST_F(FaultyLint, FindsCodeFaults) {
    ExpectFound(
        ResourceLint(app, app.GetInstance()).CheckCode({FH_FAULTY_CODE_DIR}),
        {L"Tr(\"没有翻译\")", L"Tr(\"已翻译\") has no translation in context \"other_context\"",
         L"widget ghost_widget", L"widget ghost_member", L"LAYOUT:XML_NOWHERE",
         L"SMENUEX:menu_missing"},
        {L"注释", L"in_a_comment", L"widget txt_ok", L"LAYOUT:XML_BAD,",
         L"Tr(\"已翻译\") has no translation in context \"text\""});
}

}  // namespace
