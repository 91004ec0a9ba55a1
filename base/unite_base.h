#pragma once

// Common base of the library's service objects: a last-error text that callers
// read after a false result, and a message text that nothing writes yet.

#include "base/text/text_buf.h"

namespace ShareCode {

class CUniteBase {
public:
    CUniteBase() = default;
    virtual ~CUniteBase() = default;
    CUniteBase(const CUniteBase&) = delete;
    CUniteBase& operator=(const CUniteBase&) = delete;

    virtual void Reset() {}
    // Never null; empty when there is no error. Valid until the text changes.
    virtual const wchar_t* GetLastErr() const { return m_lastErr.GetBuf(); }
    virtual int ClearLastErr() {
        m_lastErr.Clear();
        return 0;
    }
    virtual const wchar_t* GetLastMsg() const { return m_lastMsg.GetBuf(); }
    virtual int ClearLastMsg() {
        m_lastMsg.Clear();
        return 0;
    }
    virtual const wchar_t* GetErrorText() const { return GetLastErr(); }
    virtual int ClearErrorText() { return ClearLastErr(); }
    virtual const wchar_t* GetMessageText() const { return GetLastMsg(); }
    virtual int ClearMessageText() { return ClearLastMsg(); }

    // Formats into the last-error text, replacing it; arguments are never read
    // as format text.
    template <typename... Args>
    void SetLastErr(std::wstring_view format, const Args&... args) {
        m_lastErr.Format(format, args...);
    }

protected:
    // For derived classes that store a ready text as it is.
    CTextBuf& LastErrBuf() { return m_lastErr; }

private:
    CTextBuf m_lastErr;
    CTextBuf m_lastMsg;
};

}  // namespace ShareCode
