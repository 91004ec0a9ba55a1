// The Qt implementations of the platform services on the offscreen
// platform: the clipboard through QClipboard, the URLs the shell would
// open, the tray where there is none, files dropped on a real host widget,
// the file picker answered inside its own loop, and base's message boxes
// shown as the kit's box.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/system/message_box.h"
#include "base/system/single_exe.h"
#include "base/system/window_helpers.h"
#include "kit/app/application.h"
#include "kit/core/color.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/shost_wnd.h"
#include "kit/qt/qt_backend.h"
#include "kit/qt/svc/qt_file_dialogs.h"
#include "kit/qt/svc/qt_shell_open.h"
#include "kit/qt/svc/qt_tray_icon.h"
#include "kit/registry/register_svc.h"
#include "kit/skin/skin_pool.h"
#include "kit/svc/clipboard.h"
#include "kit/svc/message_box.h"
#include "kit/svc/platform_services.h"
#include "kit/svc/single_instance.h"
#include "tests/base/scoped_env.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/kit/svc/svc_test_targets.h"
#include "tests/support/test_media.h"

// Tests the Qt-backed platform services on the offscreen platform: the clipboard, shell opening,
// the tray, the kit's and Qt's message boxes, the file picker, file drops and the single-instance
// raise. Calls that block in their own modal loop are driven through RunModal, which takes the
// blocking call and a script that answers the active modal widget, and returns whether the script
// ran, the call's result and whether it timed out. The plain TESTs run with no kit application,
// while the QtHosts fixture builds one over the Qt render factory and the embedded host test
// layouts. The drop test sends Qt drag events to the host widget and checks what reaches recording
// targets.
KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace {

using namespace kit;
using namespace kittest::qt;

// Converts Qt text to std::wstring so it can be compared in EXPECT_EQ with the kit's wide strings.
std::wstring W(const QString& s) {
    return s.toStdWString();
}

// Checks both directions: text set through the kit is read by QClipboard and the reverse. The
// non-ASCII text checks the wide-to-Qt conversion, and setting empty text must read back as empty
// rather than keep the old value.
TEST(QtServices, ClipboardRoundTripsThroughQClipboard) {
    EXPECT_EQ(GetPlatformServices().clipboard != nullptr, true) << "installed by the backend";
    GetClipboard().SetText(L"压缩 clip.mp4");
    EXPECT_EQ(W(QGuiApplication::clipboard()->text()), L"压缩 clip.mp4");
    QGuiApplication::clipboard()->setText(QStringLiteral("from Qt"));
    EXPECT_EQ(GetClipboard().GetText(), L"from Qt");
    GetClipboard().SetText(L"");
    EXPECT_EQ(GetClipboard().GetText(), L"");
}

TEST(QtServices, ShellOpensOnlyWebAddressesAndFileUrlsOfExistingPaths) {
    std::vector<QUrl> launched;
    // The launcher records each QUrl instead of handing it to the desktop, and its return value is
    // what OpenUrl reports once a URL is accepted.
    qt::QtShellOpen shell([&](const QUrl& url) {
        launched.push_back(url);
        return true;
    });
    struct Case {
        const wchar_t* url;
        bool opened;
    };
    // Only http, https (with the scheme matched case-insensitively, as the upper-case case shows)
    // and mailto are opened. File URLs, script schemes, bare paths, an https with an empty host
    // and other network schemes are refused before the launcher.
    const Case kCases[] = {
        {L"https://www.example.com/help?q=a b", true},
        {L"HTTP://example.com", true},
        {L"mailto:help@example.com", true},
        {L"file:///etc/passwd", false},
        {L"javascript:alert(1)", false},
        {L"/usr/bin/xterm", false},
        {L"https:///no-host", false},
        {L"smb://server/share", false},
    };
    for (const Case& c : kCases) {
        launched.clear();
        // The streamed size only labels which case failed.
        EXPECT_EQ(shell.OpenUrl(c.url), c.opened) << W(QString::fromWCharArray(c.url)).size();
        // An accepted URL reaches the launcher exactly once, and a refused one never does.
        EXPECT_EQ(launched.size(), c.opened ? 1u : 0u);
        if (c.opened && !launched.empty()) {
            EXPECT_TRUE(launched[0].scheme() == "http" || launched[0].scheme() == "https" ||
                        launched[0].scheme() == "mailto");
        }
    }

    // Paths become file URLs however odd their names; nothing is run.
    fhtest::TempDir dir;
    // The folder name holds '#', a percent escape, ';' and shell syntax, to check that such
    // characters come back unchanged from the file URL as a local path.
    const std::string odd = dir.File("out #1 %20 ;$(x)");
    ASSERT_TRUE(std::filesystem::create_directory(odd));
    std::ofstream(odd + "/clip.mp4") << "x";
    const std::wstring folder = QString::fromStdString(odd).toStdWString();
    launched.clear();
    EXPECT_TRUE(shell.OpenFolder(folder));
    // RevealFile on a file opens the folder that holds it, so both recorded URLs resolve to the
    // same folder.
    EXPECT_TRUE(shell.RevealFile(folder + L"/clip.mp4"));
    ASSERT_EQ(launched.size(), 2u);
    for (const QUrl& url : launched) {
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile().toStdString(), odd);
    }
    // The first URL must equal QUrl::fromLocalFile exactly, not merely give the same local path.
    EXPECT_EQ(launched[0], QUrl::fromLocalFile(QString::fromStdString(odd)));
    // What does not exist is not opened.
    launched.clear();
    // A missing folder, a file given as a folder, a missing file and an empty path each return
    // false without launching anything.
    EXPECT_FALSE(shell.OpenFolder(folder + L"/missing"));
    EXPECT_FALSE(shell.OpenFolder(folder + L"/clip.mp4")) << "a file is no folder";
    EXPECT_FALSE(shell.RevealFile(folder + L"/missing.mp4"));
    EXPECT_FALSE(shell.OpenFolder(L""));
    EXPECT_TRUE(launched.empty());
    // The launcher's failure is the call's.
    qt::QtShellOpen failing([](const QUrl&) { return false; });
    EXPECT_FALSE(failing.OpenUrl(L"https://example.com/"));
}

// The offscreen platform has no tray. The factory and the icon both say so, the setters still
// accept any input, including a null icon and a null notify window, and Show fails.
TEST(QtServices, TrayOnAPlatformWithoutOneReportsUnavailable) {
    ASSERT_NE(GetPlatformServices().trayIcons, nullptr);
    ITrayIconFactory& factory = GetTrayIconFactory();
    EXPECT_FALSE(factory.IsAvailable());
    std::unique_ptr<ITrayIcon> icon = factory.CreateTrayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->IsAvailable());
    const SAutoRefPtr<IBitmap> bitmap = qt::QtBackend::Current()->RenderFactory()->CreateBitmap();
    ASSERT_EQ(bitmap->Init(16, 16, nullptr), S_OK);
    icon->SetIcon(bitmap.get());
    icon->SetIcon(nullptr);
    icon->SetToolTip(L"Fernhollow Video Compressor");
    icon->SetNotify(nullptr, 1138, 100);
    EXPECT_FALSE(icon->Show());
    EXPECT_FALSE(icon->IsVisible());
    icon->Hide();
    // Destroys the icon explicitly while the backend is still alive.
    icon.reset();
}

// No kit application exists yet, so the message box service falls back to a QMessageBox. Each case
// pairs a style with the button to press and the expected ID. Esc gives IDOK on MB_OK but IDCANCEL
// on MB_OKCANCEL.
TEST(QtServices, BeforeTheKitsApplicationBoxesAreQtsOwn) {
    ASSERT_EQ(SApplication::getSingletonPtr(), nullptr);
    struct Case {
        UINT type;
        QMessageBox::StandardButton press;  // NoButton: Esc
        int result;
    };
    const Case kCases[] = {
        {MB_OK | MB_SYSTEMMODAL, QMessageBox::NoButton, IDOK},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO},
        {MB_OKCANCEL, QMessageBox::NoButton, IDCANCEL},
    };
    for (const Case& c : kCases) {
        QStringList buttons;
        QString text;
        // The first lambda blocks inside the box's loop, and the second runs while the box is the
        // active modal widget.
        const ModalOutcome outcome = RunModal(
            [&] {
                return GetMessageBoxService().Show(nullptr, L"无法加载DLL,dravesk.dll", L"提示",
                                                   c.type);
            },
            [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                // A failed ASSERT here returns only from the script lambda, not from the test.
                ASSERT_NE(box, nullptr);
                text = box->text();
                for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text());
                if (c.press == QMessageBox::NoButton) {
                    QTest::keyClick(box, Qt::Key_Escape);
                } else {
                    box->button(c.press)->click();
                }
            });
        EXPECT_TRUE(outcome.scriptRan);
        EXPECT_EQ(outcome.result, c.result) << c.type;
        EXPECT_EQ(text, QStringLiteral("无法加载DLL,dravesk.dll"));
        // Qt's box must show as many buttons as the kit's box lists for the same style, for
        // example two for MB_YESNO.
        EXPECT_EQ(static_cast<size_t>(buttons.size()), SMessageBox::ButtonsOf(c.type).size());
    }
}

// Each ';'-separated pattern is trimmed and paired with its case-swapped twin, keeping the given
// one first. An entry with no patterns is dropped, so three entries give two filters, and an empty
// list gives the single catch-all filter.
TEST(QtServices, PickerFiltersAreQtPatternListsInBothCases) {
    const FileFilterList filters = {
        {L"All supported", L"*.mp4;*.MKV; *.webm"}, {L"GIF", L"*.gif"}, {L"empty", L""}};
    const QStringList out = qt::QtFileDialogs::NameFilters(filters);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], QStringLiteral("All supported (*.mp4 *.MP4 *.MKV *.mkv *.webm *.WEBM)"));
    EXPECT_EQ(out[1], QStringLiteral("GIF (*.gif *.GIF)"));
    EXPECT_EQ(qt::QtFileDialogs::NameFilters({}), QStringList{QStringLiteral("All files (*)")});
}

// An application on the Qt render factory over the host test layouts.
class QtHosts : public ::testing::Test {
protected:
    // Clears the skin pool and font cache so nothing carries over from an earlier test, then
    // installs the PE resource provider over the application's instance under UIDEF:XML_INIT.
    QtHosts() {
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(qt::QtBackend::Current()->RenderFactory(),
                                             &KitHostTestResources(), L"KitSvcTest");
        RegisterSvcControls(*app);
        provider = CreateResProvider(RES_PE);
        provider->Init(reinterpret_cast<WPARAM>(app->GetInstance()), 0);
        app->AddResProvider(provider, L"UIDEF:XML_INIT");
    }
    ~QtHosts() override {
        // Runs the queued events while the application member still exists, because members are
        // destroyed only after this body. The pool and fonts are then cleared again for the next
        // test.
        ProcessPending();
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
    }

    std::unique_ptr<SApplication> app;
    SAutoRefPtr<IResProvider> provider;
};

// Sends a drag event of `type` at a client point, as the window system
// does; returns whether the host accepted it and the action it chose.
std::pair<bool, Qt::DropAction> SendDrag(QWidget* widget, QEvent::Type type, QPoint pt,
                                         const QMimeData& mime,
                                         Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction |
                                                                   Qt::LinkAction) {
    // All three Qt drag event types derive from QDropEvent, so one owner holds any of them.
    std::unique_ptr<QDropEvent> event;
    if (type == QEvent::DragEnter) {
        event =
            std::make_unique<QDragEnterEvent>(pt, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    } else if (type == QEvent::DragMove) {
        event =
            std::make_unique<QDragMoveEvent>(pt, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    } else {
        event = std::make_unique<QDropEvent>(pt, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    }
    // Starts unaccepted so the result reflects only what the host's handler decided.
    event->setAccepted(false);
    QApplication::sendEvent(widget, event.get());
    return {event->isAccepted(), event->dropAction()};
}

TEST_F(QtHosts, FilesDroppedOnTheHostWidgetReachTheRegisteredWindow) {
    SHostWnd host(L"LAYOUT:XML_HOST");
    ASSERT_NE(host.CreateEx(nullptr, WS_POPUP, 0, 50, 60, 0, 0), nullptr);
    host.ShowWindow(SW_SHOW);
    ProcessPending();
    // HostWidget maps the host's HWND to the QWidget that receives Qt drag events. acceptDrops
    // must be on for Qt to deliver them at all.
    QWidget* widget = HostWidget(host.GetHwnd());
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->acceptDrops());

    svctest::DragLog log;
    auto bar = svctest::MakeTarget(L"bar", log);
    auto button = svctest::MakeTarget(L"btn_a", log);
    // Only bar and btn_a are registered. The test's points are (40,20) on the button, (300,20) on
    // the bar beside it and (200,150) on the unregistered body.
    ASSERT_TRUE(host.RegisterDragDrop(host.FindChildByName(L"bar")->GetSwnd(), bar.get()));
    ASSERT_TRUE(host.RegisterDragDrop(host.FindChildByName(L"btn_a")->GetSwnd(), button.get()));

    QMimeData mime;
    // Two local files and one web address. `local` lists only the local paths, in order, with the
    // space and '#' kept as they are.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/clips/a.mp4")),
                  QUrl(QStringLiteral("https://example.com/b.mp4")),
                  QUrl::fromLocalFile(QStringLiteral("/media/clips/c d #1.mkv"))});
    const std::vector<std::wstring> local = {L"/media/clips/a.mp4", L"/media/clips/c d #1.mkv"};

    // Over the button, then beside it in the bar, then dropped there.
    auto entered = SendDrag(widget, QEvent::DragEnter, QPoint(40, 20), mime);
    EXPECT_TRUE(entered.first);
    // The targets answer DROPEFFECT_LINK by default, which the host reports as Qt::LinkAction.
    EXPECT_EQ(entered.second, Qt::LinkAction);
    EXPECT_TRUE(SendDrag(widget, QEvent::DragMove, QPoint(300, 20), mime).first);
    // The body has no target: refused there, and the drag goes on.
    EXPECT_FALSE(SendDrag(widget, QEvent::DragMove, QPoint(200, 150), mime).first);
    EXPECT_TRUE(SendDrag(widget, QEvent::DragMove, QPoint(300, 20), mime).first);
    auto dropped = SendDrag(widget, QEvent::Drop, QPoint(300, 20), mime);
    EXPECT_TRUE(dropped.first);
    EXPECT_EQ(dropped.second, Qt::LinkAction);
    // Trace: the enter on the button gives btn_a:enter. The move to the bar gives btn_a:leave and
    // bar:enter, the move to the body gives bar:leave, the move back gives bar:enter, and the drop
    // gives bar:drop. Each move changes target, so DragOver is never logged.
    const std::vector<std::string> expected = {"btn_a:enter", "btn_a:leave", "bar:enter",
                                               "bar:leave",   "bar:enter",   "bar:drop"};
    EXPECT_EQ(log.Sequence(), expected);
    EXPECT_EQ(log.entries.front().files, local) << "web addresses are left out";
    EXPECT_EQ(log.entries.back().files, local);
    // The target gets the drop point in the host's client coordinates, unchanged from the Qt
    // point.
    EXPECT_EQ(log.entries.back().pt, CPoint(300, 20));

    // A drag that starts where nothing is registered is still followed:
    // moved onto the button, it is taken there.
    log.entries.clear();
    // The enter over the body is accepted so the drag stays followed, although a move there is
    // refused. The next move onto the button then enters btn_a.
    EXPECT_TRUE(SendDrag(widget, QEvent::DragEnter, QPoint(200, 150), mime).first);
    EXPECT_FALSE(SendDrag(widget, QEvent::DragMove, QPoint(200, 150), mime).first);
    EXPECT_TRUE(SendDrag(widget, QEvent::DragMove, QPoint(40, 20), mime).first);
    EXPECT_TRUE(SendDrag(widget, QEvent::Drop, QPoint(40, 20), mime).first);
    EXPECT_EQ(log.Sequence(), (std::vector<std::string>{"btn_a:enter", "btn_a:drop"}));

    // A source that offers no link: the drop takes an action it offers.
    log.entries.clear();
    // The source offers only Copy while the target answers link, so the host settles on Copy, the
    // action the source offers.
    SendDrag(widget, QEvent::DragEnter, QPoint(300, 20), mime, Qt::CopyAction);
    const auto copied = SendDrag(widget, QEvent::Drop, QPoint(300, 20), mime, Qt::CopyAction);
    EXPECT_TRUE(copied.first);
    EXPECT_EQ(copied.second, Qt::CopyAction);
    EXPECT_EQ(log.Sequence(), (std::vector<std::string>{"bar:enter", "bar:drop"}));

    // Web addresses alone are no files: the target refuses the drop.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/b.mp4"))});
    log.entries.clear();
    SendDrag(widget, QEvent::DragEnter, QPoint(300, 20), web);
    EXPECT_FALSE(SendDrag(widget, QEvent::Drop, QPoint(300, 20), web).first);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_TRUE(log.entries.back().files.empty());

    // Where nothing is registered, and after the window went, nothing.
    log.entries.clear();
    SendDrag(widget, QEvent::DragEnter, QPoint(200, 150), mime);
    EXPECT_FALSE(SendDrag(widget, QEvent::Drop, QPoint(200, 150), mime).first);
    SWindow* barWnd = host.FindChildByName(L"bar");
    // Destroying the bar's window takes its registration with it. The target object itself lives
    // on through `bar`.
    barWnd->GetParent()->DestroyChild(barWnd);
    SendDrag(widget, QEvent::DragEnter, QPoint(300, 20), mime);
    EXPECT_FALSE(SendDrag(widget, QEvent::Drop, QPoint(300, 20), mime).first);
    EXPECT_TRUE(log.entries.empty());
    host.DestroyWindow();
}

TEST_F(QtHosts, FilePickerStartsInTheFolderAndAnswersTheChosenFiles) {
    fhtest::TempDir dir;
    std::ofstream(dir.File("a.mp4")) << "x";
    std::ofstream(dir.File("b.gif")) << "x";
    const QString folder = QString::fromStdString(dir.path().string());
    SHostWnd owner(L"LAYOUT:XML_HOST");
    ASSERT_NE(owner.CreateEx(nullptr, WS_POPUP, 0, 50, 60, 0, 0), nullptr);
    owner.ShowWindow(SW_SHOW);
    ASSERT_NE(GetPlatformServices().fileDialogs, nullptr) << "installed by the backend";

    std::vector<std::wstring> chosen;
    bool ownerDisabled = false;
    QStringList shownFilters;
    bool namesOnly = false;
    QString shownFolder;
    const ModalOutcome outcome = RunModal(
        [&] {
            // The owner, one filter, the bool flag and the start folder are passed, and the
            // picker's answer is the chosen paths.
            chosen = GetFileDialogs().OpenFiles(owner.GetHwnd(), {{L"Video", L"*.mp4"}}, true,
                                                folder.toStdWString());
            return 0;
        },
        [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The owner is disabled while the dialog is up, and it must be enabled again once the
            // dialog returns.
            ownerDisabled = !owner.IsWindowEnabled();
            shownFilters = dialog->nameFilters();
            namesOnly = dialog->testOption(QFileDialog::HideNameFilterDetails);
            shownFolder = dialog->directory().absolutePath();
            // Selects a file and accepts, so the answer is that file's full path.
            dialog->selectFile(folder + QStringLiteral("/a.mp4"));
            static_cast<QDialog*>(dialog)->accept();
        });
    EXPECT_TRUE(outcome.scriptRan);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(chosen,
              (std::vector<std::wstring>{(folder + QStringLiteral("/a.mp4")).toStdWString()}));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(shownFilters, QStringList{QStringLiteral("Video (*.mp4 *.MP4)")});
    // The names carry their own patterns; Qt's list would repeat them.
    EXPECT_TRUE(namesOnly);
    EXPECT_EQ(shownFolder, folder);

    // Cancelled: nothing.
    std::vector<std::wstring> folders{L"untouched"};
    const ModalOutcome cancelled = RunModal(
        [&] {
            folders = GetFileDialogs().OpenFolders(owner.GetHwnd(), true, folder.toStdWString());
            return 0;
        },
        [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
        });
    EXPECT_TRUE(cancelled.scriptRan);
    EXPECT_TRUE(folders.empty());
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

TEST_F(QtHosts, MessageBoxPaintsItsDefaultLookAtTheOwnersScale) {
    const LayoutUnit previousUnit = SLayoutSize::GetDefaultUnit();
    // With dp as the default unit, layout sizes follow the window's scale. The earlier unit is put
    // back at the end.
    SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
    SHostWnd owner(L"LAYOUT:XML_HOST");
    ASSERT_NE(owner.CreateEx(nullptr, WS_POPUP, 0, 50, 60, 0, 0), nullptr);
    owner.ShowWindow(SW_SHOW);
    struct Look {
        QSize size;
        COLORREF titleBar = 0, body = 0, badge = 0, okBorder = 0;
    };
    // Shows a kit box over the owner, renders it to an image, samples pixels, and answers with
    // Esc, which gives IDCANCEL because the style is MB_OKCANCEL.
    auto paint = [&] {
        Look look;
        SMessageBox box;
        const ModalOutcome outcome = RunModal(
            [&] {
                return static_cast<int>(box.MessageBox(owner.GetHwnd(), L"The file was removed.",
                                                       L"Tips", MB_OKCANCEL | MB_ICONERROR));
            },
            [&] {
                const QImage image = RenderHost(box.GetHwnd());
                look.size = image.size();
                // The scale is a percentage. At 100 the title bar is sampled on row 3 and the
                // badge 4 pixels below the icon's top; at 200 these become row 6 and 8 pixels.
                const int scale = box.GetScale();
                look.titleBar = PixelAt(image, image.width() / 2, 3 * scale / 100);
                const CRect icon = box.FindChildByName(L"msgicon")->GetWindowRect();
                look.badge = PixelAt(image, icon.CenterPoint().x, icon.top + 4 * scale / 100);
                // Four pixels left of the icon lies the box's plain body.
                look.body = PixelAt(image, icon.left - 4, icon.CenterPoint().y);
                const CRect ok = box.FindChildByID(IDOK)->GetWindowRect();
                // One pixel inside the OK button's left edge lies on its border.
                look.okBorder = PixelAt(image, ok.left + 1, ok.CenterPoint().y);
                KeyClick(box.GetHwnd(), Qt::Key_Escape);
            });
        EXPECT_EQ(outcome.result, IDCANCEL);
        return look;
    };
    const Look at100 = paint();
    // The box takes its owner's scale, so at 200 the rendered width doubles, as checked below.
    owner.SetScale(200);
    const Look at200 = paint();
    for (const Look& look : {at100, at200}) {
        EXPECT_EQ(look.titleBar, RGBOPAQUE(0xF3, 0xF3, 0xF3));
        EXPECT_EQ(look.body, RGBOPAQUE(0xFF, 0xFF, 0xFF));
        EXPECT_EQ(look.badge, RGBOPAQUE(0xD9, 0x30, 0x25)) << "the error badge";
        // The default button's accent frame: blue above all.
        EXPECT_GT(GetBValue(look.okBorder), GetRValue(look.okBorder) + 40);
    }
    EXPECT_EQ(at200.size.width(), 2 * at100.size.width());
    owner.DestroyWindow();
    SLayoutSize::SetDefaultUnit(previousUnit);
}

TEST_F(QtHosts, SecondCopyRestoresAndRaisesTheMinimizedMainWindow) {
    fhtest::TempDir runtime;
    // XDG_RUNTIME_DIR is pointed at the test's own directory, which is given the owner-only 0700
    // mode that the XDG base directory spec requires for it.
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    const fhtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    SHostWnd mainWnd(L"LAYOUT:XML_HOST");
    ASSERT_NE(mainWnd.CreateEx(nullptr, WS_POPUP, 0, 50, 60, 0, 0), nullptr);
    mainWnd.ShowWindow(SW_SHOWMINIMIZED);
    ProcessPending();
    ASSERT_TRUE(mainWnd.IsIconic());

    ShareCode::CSingleExe first(L"MUTEX_FH_KIT_SVC_QT", L"KitSvcTest", L"Host test");
    // Links the first copy to the main window before its Check claims the name.
    const SSingleInstanceRaise raise(first, mainWnd.GetHwnd());
    ASSERT_TRUE(first.Check());
    ShareCode::CSingleExe second(L"MUTEX_FH_KIT_SVC_QT", L"KitSvcTest", L"Host test");
    // Same name as the first copy; the timeout bounds its wait. Check fails because the first copy
    // holds the name, and ProcessUntil then pumps events until the window is shown and no longer
    // minimized.
    second.SetTimeout(3000);
    EXPECT_FALSE(second.Check()) << "not the first copy";
    EXPECT_TRUE(ProcessUntil([&] { return mainWnd.IsWindowVisible() && !mainWnd.IsIconic(); }));
    // Releases the first copy before its window goes.
    first.Close();
    mainWnd.DestroyWindow();
}

// The box base's code shows, found by its caption; answered with Enter.
bool AnswerBoxTitled(const std::wstring& caption, const std::wstring& text) {
    const HWND box = ShareCode::FindWindowByText(L"", caption);
    SHostWnd* host = SHostWnd::FromHwnd(box);
    if (!host) return false;
    SWindow* body = host->FindChildByName(L"msgtext");
    EXPECT_NE(body, nullptr);
    if (body) {
        EXPECT_EQ(body->GetWindowText(), text);
    }
    KeyClick(box, Qt::Key_Return);
    return true;
}

TEST_F(QtHosts, BaseMessageBoxesShowAsTheKitsBox) {
    bool answered = false;
    const ModalOutcome onUi = RunModal(
        [&] {
            // printf-style: "ErrorCode:%u" with 5 becomes "ErrorCode:5", which the script checks.
            ShareCode::MessageBoxFormat(0, L"ErrorCode:%u", L"提示", MB_OK, 5);
            return 0;
        },
        [&] { answered = AnswerBoxTitled(L"提示", L"ErrorCode:5"); });
    EXPECT_TRUE(onUi.scriptRan);
    EXPECT_TRUE(answered);

    // From a worker: the UI thread shows it while the worker waits.
    std::atomic<bool> returned{false};
    answered = false;
    std::thread worker;
    const ModalOutcome fromWorker = RunModal(
        [&] {
            // The worker's box is shown on the UI thread. This call pumps events until the worker
            // returns, so the script gets its turn to answer the box.
            worker = std::thread([&] {
                ShareCode::MessageBoxFormat(0, L"thread %u", L"err", MB_OK, 7);
                returned = true;
            });
            ProcessUntil([&] { return returned.load(); });
            return 0;
        },
        [&] { answered = AnswerBoxTitled(L"err", L"thread 7"); });
    worker.join();
    EXPECT_TRUE(fromWorker.scriptRan);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(returned);
}

}  // namespace
