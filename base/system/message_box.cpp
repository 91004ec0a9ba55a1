/*
 * Routes formatted message boxes through one process-wide presenter held in an atomic pointer. It
 * starts at a writer that prints [caption] text to standard error and ignores owner and type.
 * MessageBoxFormat formats the single value into the text, adds kMbSystemModal to the type and
 * hands the box to the current presenter.
 */
#include "base/system/message_box.h"

#include <atomic>
#include <cstdio>

#include "base/text/text_format.h"
#include "platform/utf.h"

namespace ShareCode {
namespace {

class StderrPresenter final : public IMessageBoxPresenter {
public:
    void Show(MessageBoxOwner /*owner*/, const std::wstring& text, const std::wstring& caption,
              unsigned /*type*/) override {
        // A named caption: GCC 12 at -O3 warns falsely (-Wrestrict) on a
        // literal + a temporary string.
        const std::string title = platform::WideToUtf8(caption);
        // The whole line is built first and written with one fwrite, so lines from different
        // threads stay whole.
        const std::string line = "[" + title + "] " + platform::WideToUtf8(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
};

StderrPresenter g_stderrPresenter;
std::atomic<IMessageBoxPresenter*> g_presenter{&g_stderrPresenter};

}  // namespace

IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter) {
    return g_presenter.exchange(presenter != nullptr ? presenter : &g_stderrPresenter);
}

void MessageBoxFormat(MessageBoxOwner owner, const std::wstring& format,
                      const std::wstring& caption, unsigned type, uint32_t value) {
    // The presenter is loaded once per box, so a presenter installed during a Show applies only to
    // later boxes.
    g_presenter.load()->Show(owner, StringFormat(format, value), caption, type | kMbSystemModal);
}

}  // namespace ShareCode
