#pragma once

// Download caches of video platforms (kux, qsv and qlv files, bilibili cache
// folders reached as "<folder>.bilibili") cannot be read by the demuxer. The
// application turns such a source into an ordinary media file, the work
// copy, through this front before it analyses it. Everything runs on the
// thread that calls Convert; Stop may come from any thread.

#include <string>

class IVoAnalyCallBack {
public:
    // Called on the converting thread; both values in the same unit.
    virtual void OnProgress(int current, int total) = 0;

protected:
    ~IVoAnalyCallBack() = default;
};

class IVoVideoAnaly {
public:
    virtual ~IVoVideoAnaly() = default;
    // Converts the cache input src into the media file dst (UTF-32 paths,
    // converted to UTF-8 inside). True when dst holds the imported media; a
    // stopped or failed import answers false.
    virtual bool Convert(const wchar_t* src, const wchar_t* dst) = 0;
    // Asks a running Convert to end; never waits.
    virtual void Stop() = 0;
    // Reaches importers created by later Convert calls; null allowed.
    virtual void SetCallBack(IVoAnalyCallBack* callBack) = 0;
};

// A new front that picks one importer per Convert by the source's extension.
// The caller owns it and hands it back to ReleaseVideoAnaly.
IVoVideoAnaly* CreateVideoAnaly();
// Deletes the front; null does nothing.
void ReleaseVideoAnaly(IVoVideoAnaly* analy);

// True when the lower-case extension of the last path component is "qsv",
// "qlv", "kux" or "bilibili".
bool IsSpecialFormat(const wchar_t* path);
bool IsSpecialFormat(const std::wstring& path);
