#pragma once

// The update check's questions and notices as the program's tip dialogs,
// modal to the window the dialog registry gives (the main window, or the
// dialog open on top of it), and the caption's update check built on it.
//
//   STipUpdatePrompt prompt;
//   UpdateCheckEnv env{.product = ..., .local = ..., .prompt = &prompt};
//   caption->SetUpdateCheck(MakeUpdateCheck(env, apiBase));
//
// The prompt must outlive the check. UI thread only.

#include <functional>
#include <string>

#include "mainui/bars/part_caption.h"
#include "online/update_check.h"

namespace mainui {

class STipUpdatePrompt : public IUpdatePrompt {
public:
    // "A new version is detected, ..." with Update and Cancel; no Cancel
    // when forced. 1 is Update; kUpdateAskEnded when the program's end
    // closed it.
    int AskUpdate(bool forced) override;
    // A notice with OK.
    void ShowMessage(const std::wstring& text) override;
    virtual ~STipUpdatePrompt() = default;
};

// CheckUpdate with `env` and `apiBase` for each request.
UpdateCheck MakeUpdateCheck(UpdateCheckEnv env, std::wstring apiBase);

// The caption's start-up tip for what the updater did: a notice with OK.
std::function<void()> MakeUpdateResultTip(const UpdateResult& result);

}  // namespace mainui
