// "libpelku.so": a manager that takes every call and does nothing.

#include "extlibs/pelku/advertise_export.h"

namespace {

// Every method ignores its arguments and returns at once, so a registered UI is never called back.
class QuietAdvertiseMgr final : public pelku::IBLLAdvertiseMgr {
public:
    void Reserved() override {}
    void OnAdClick(const std::wstring&, const std::wstring&, const std::wstring&) override {}
    void RegisterUI(pelku::IBLLAdvertiseMgrInterface*) override {}
    void SetUserId(const std::wstring&) override {}
};

// One static instance: both getters return its address and nothing is allocated, so the release
// exports have nothing to free.
QuietAdvertiseMgr g_manager;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) pelku::IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL() {
    return &g_manager;
}

__attribute__((visibility("default"))) pelku::IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL2() {
    return &g_manager;
}

__attribute__((visibility("default"))) void releaseBLLAdvertiseMgrDLL() {}

__attribute__((visibility("default"))) void releaseBLLAdvertiseMgrDLL2() {}

}  // extern "C"
