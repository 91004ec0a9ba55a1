#pragma once

// The file list as the tests and the gallery need it: the list control
// with its row template (the XML the main window's "lv_convert" holds),
// rows made from given media facts without the engine, an owner that
// records what the list asked of the window, and a list with one row in
// every state.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/info/media_info.h"
#include "mainui/filelist/file_adapter.h"
#include "mainui/filelist/file_list_owner.h"
#include "tests/support/test_media.h"

namespace filelisttest {

// The list control of the main window with its row template.
extern const wchar_t* const kListXml;

// What the list asked of its window.
class RecordingListOwner final : public IFileListOwner {
public:
    OutParamManager& Settings() override { return settings; }
    void ShowListPage(bool list) override { page = list ? 1 : 0; }
    void UpdateEmptyButton() override { ++emptyButtonUpdates; }
    bool StartOrStopRow(ItemFileList& row, const CompressParam* param) override;
    void StopRunningRows() override { ++stops; }
    void ForgetRowJob(ItemFileList& row) override {
        forgotten.push_back(row.Text(ItemFileList::Title));
    }
    bool IsBusy() override { return busy; }

    OutParamManager settings;
    // The titles of the rows whose start/stop was asked for, with the level
    // of the record they came with (-1 without one).
    std::vector<std::pair<std::wstring, int32_t>> startStops;
    std::vector<std::wstring> forgotten;
    bool startStopAnswer = true;
    bool busy = false;
    int stops = 0;
    int emptyButtonUpdates = 0;
    int page = -1;
};

// Media facts of a source the rows read instead of the engine's.
struct SourceFacts {
    std::string name;  // file name in the test folder
    double seconds = 10.0;
    int width = 1920;
    int height = 1080;
    int64_t videoKbps = 2000;
    double audioKbps = 128;
    int channels = 2;
    uint64_t frames = 250;
    bool gif = false;
};

// Scripted tip answers (1 when none is queued) and the tips shown.
struct TipScript {
    std::deque<int> answers;
    std::vector<TipRequest> shown;
};

// An adapter over temporary files with fake media and tips.
class ListSetup {
public:
    // `list` may be null.
    explicit ListSetup(kit::SMCListViewEx* list = nullptr);
    ~ListSetup();

    // Adds the sources as rows with the session's record (estimates made).
    void AddRows(const std::vector<SourceFacts>& sources);
    FileAdapter& Adapter() { return *adapter; }

    fhtest::TempDir dir;
    RecordingListOwner owner;
    std::shared_ptr<TipScript> tips = std::make_shared<TipScript>();
    std::vector<std::wstring> revealed;  // files shown in the file manager
    bool revealSucceeds = true;          // what the file manager answers
    // The row settings dialogs' answer; none: cancelled.
    std::function<bool(int32_t, const ItemFileList&, const CompressParam&, int64_t,
                       RowSettingsResult&)>
        rowSettings;
    // The facts each path reads as.
    std::shared_ptr<std::map<std::string, MCMediaInfo>> media =
        std::make_shared<std::map<std::string, MCMediaInfo>>();
    // The media reader over `media`.
    AnalyServices analysis;
    kit::SAutoRefPtr<FileAdapter> adapter;
};

// A list control from kListXml inside `parent`, filling it.
kit::SMCListViewEx* CreateFileList(kit::SWindow* parent);

// The states a gallery list shows, one row each, in this order: pending,
// queued, running at 45 %, stopped, stopping, done, failed.
const std::vector<int32_t>& GalleryStates();
// A thumbnail as the add dialog makes it (195 x 110); null without an
// application.
kit::SAutoRefPtr<kit::IBitmap> MakeThumbnail(int seed);
// Fills `setup` (video or GIF session) with one row per gallery state;
// every row but the queued one has a thumbnail.
void ShowEveryState(ListSetup& setup, bool gif);

}  // namespace filelisttest
