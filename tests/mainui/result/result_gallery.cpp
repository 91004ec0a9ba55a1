/*
 * Builds the result dialogs in the states the tests and the gallery render use, and the message
 * lists that fill them. Each Open function constructs a dialog, applies any setting that must
 * precede creation, and passes it to Initialised, which creates the window hidden and initialises
 * it as a modal run would, so controls and list are ready without a modal loop. Every message is a
 * reason, a line break and a path: the form the filter dialog groups.
 */
#include "tests/mainui/result/result_gallery.h"

namespace resultgallery {

using namespace kit;

namespace {

template <typename Dlg>
std::unique_ptr<Dlg> Initialised(std::unique_ptr<Dlg> dlg) {
    // The window gets zero position and size; if creation fails the caller receives null, which
    // the tests check before use.
    if (!dlg->CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return nullptr;
    // The dialog is only created, never run modally, so WM_INITDIALOG is sent by hand to run the
    // initialisation DoModal would otherwise trigger.
    dlg->SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(dlg->GetHwnd()));
    return dlg;
}

}  // namespace

std::unique_ptr<SDlgAllSuccess> OpenAllSuccess() {
    return Initialised(std::make_unique<SDlgAllSuccess>());
}

std::unique_ptr<SDlgFilterResult> OpenFilterResult(std::vector<std::wstring> messages,
                                                   bool exportFlag, int failed, int succeeded) {
    return Initialised(
        std::make_unique<SDlgFilterResult>(std::move(messages), exportFlag, failed, succeeded));
}

std::unique_ptr<SDlgFilterResult> OpenCancelledResult(std::vector<std::wstring> messages,
                                                      int failed, int succeeded) {
    auto dlg = std::make_unique<SDlgFilterResult>(std::move(messages), true, failed, succeeded);
    // The cancelled state is set before Initialised so it is already in place when the dialog
    // initialises.
    dlg->SetCancelled(true);
    return Initialised(std::move(dlg));
}

std::vector<std::wstring> RejectedWhileAdding() {
    std::vector<std::wstring> messages = {
        L"Already in the list\n/home/ana/Videos/holiday.mp4",
        L"Invalid file format\n/home/ana/Videos/notes.txt",
        L"The file does not contain a compressible video stream!\n/home/ana/Music/theme.mp3",
        L"Invalid file format\n/home/ana/Videos/cover.psd",
        L"Compression information lost!\n/home/ana/Videos/recordings/"
        L"screen-capture-of-the-quarterly-planning-meeting-2026-11-03-afternoon-session.mp4",
    };
    // Twelve more paths under one reason, page-1 to page-12, make 17 messages in four reasons: 21
    // rows, more than the list shows at once.
    for (int i = 1; i <= 12; ++i) {
        messages.push_back(L"Invalid file format\n/home/ana/Videos/scans/page-" +
                           std::to_wstring(i) + L".pdf");
    }
    return messages;
}

std::vector<std::wstring> LongPaths() {
    // Appending "/folder-" plus the current length repeats until the path has at least 4200
    // characters, so it is deeper than any file system takes.
    std::wstring deep = L"/home/ana/Videos";
    while (deep.size() < 4200) deep += L"/folder-" + std::to_wstring(deep.size());
    return {
        L"Invalid file format\n/home/ana/Pictures/SCREEN RECORDING 2026-11-03 AT 14.52.37 WEEKLY "
        L"SYNC.gif",
        L"Invalid file format\n/home/ana/Videos/screen-capture-of-the-quarterly-planning-meeting-"
        L"2026-11-03-afternoon-session-with-the-whole-team-and-guests.mp4",
        L"File name too long\n" + deep + L"/clip-of-the-deepest-folder.mp4",
    };
}

std::vector<std::wstring> BatchFailures() {
    // The first and third share a reason, so they fall under one reason row with their paths in
    // reported order.
    return {
        L"错误信息：主动暂停\n/home/ana/Videos/lecture-01.mp4",
        L"Error: The output file could not be created\n/home/ana/Videos/lecture-02.mkv",
        L"错误信息：主动暂停\n/home/ana/Videos/lecture-03.mp4",
    };
}

}  // namespace resultgallery
