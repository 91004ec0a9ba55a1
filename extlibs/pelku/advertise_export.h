#pragma once

// The interface of the advertising library "libpelku.so": four exports,
// looked up by name, and the manager they hand out. Our library stands in
// for the closed one: its manager accepts every call and does nothing, as
// the variant of the program in use shows no advertisements.

#include <string>

namespace pelku {

// Implemented by the program for the library; the library may call it from
// any thread.
class IBLLAdvertiseMgrInterface {
public:
    virtual void PushAdStatus(const std::wstring& status) = 0;
    virtual ~IBLLAdvertiseMgrInterface() = default;
    virtual bool BindJsFunctions(void* host) = 0;
};

// The library's manager, owned by the library.
class IBLLAdvertiseMgr {
public:
    virtual void Reserved() = 0;  // never called
    virtual void OnAdClick(const std::wstring& a, const std::wstring& b, const std::wstring& c) = 0;
    virtual void RegisterUI(IBLLAdvertiseMgrInterface* ui) = 0;
    virtual void SetUserId(const std::wstring& userId) = 0;

protected:
    ~IBLLAdvertiseMgr() = default;
};

using GetAdvertiseMgrFn = IBLLAdvertiseMgr* (*)();
using ReleaseAdvertiseMgrFn = void (*)();

inline constexpr char kGetAdvertiseMgr[] = "getBLLAdvertiseMgrDLL";
inline constexpr char kGetAdvertiseMgr2[] = "getBLLAdvertiseMgrDLL2";
inline constexpr char kReleaseAdvertiseMgr[] = "releaseBLLAdvertiseMgrDLL";
inline constexpr char kReleaseAdvertiseMgr2[] = "releaseBLLAdvertiseMgrDLL2";

}  // namespace pelku
