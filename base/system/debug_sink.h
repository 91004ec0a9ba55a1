#pragma once

// Diagnostic lines meant for a debugger. They go to a replaceable sink whose
// default writes each line to standard error; tests install a capturing one.

#include <string_view>

namespace ShareCode {

class IDebugSink {
public:
    virtual ~IDebugSink() = default;
    virtual void Write(std::wstring_view text) = 0;
};

// Installs the sink (null: the standard-error one) and returns the previous
// one. The caller keeps the sink alive while it is installed.
IDebugSink* SetDebugSink(IDebugSink* sink);

// Hands the text to the sink as it is; callers end their lines themselves.
void DebugOutput(std::wstring_view text);
// Whether the lines go to standard error (no sink installed).
bool DebugOutputIsStderr();

// The debug-output object the HTTP client creates around each debug line. It
// keeps a level and otherwise does nothing.
class CDebugStr {
public:
    CDebugStr() { Init(); }
    explicit CDebugStr(int level) {
        Init();
        level_ = level;
    }
    virtual ~CDebugStr() { Close(); }
    CDebugStr(const CDebugStr&) = default;
    CDebugStr& operator=(const CDebugStr&) = default;

    virtual bool Reset() {
        Release();
        return true;
    }
    virtual bool Open() { return true; }
    virtual bool Close() { return true; }
    virtual void Init() { level_ = 1; }
    virtual bool Release() { return Close(); }

    int GetLevel() const { return level_; }

private:
    int level_ = 1;
};

}  // namespace ShareCode
