/*
 * Shows the update check's question and notices as tip dialogs, each run modally over the owner
 * window that the dialog registry returns. It also wraps CheckUpdate into the caption's
 * UpdateCheck, and wraps an update result into a start-up tip.
 */
#include "mainui/bars/update_prompt.h"

#include <utility>

#include "app/lang/tr.h"
#include "kit/msg/modal_runs.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

namespace mainui {

using namespace kit;

int STipUpdatePrompt::AskUpdate(bool forced) {
    // When forced, the cancel text is empty, so the dialog offers Update alone.
    SDlgTipChina dlg(Tr(L"提示"), Tr(L"更新"), forced ? std::wstring() : Tr(L"取消"));
    dlg.AddLine(Tr(L"检测到新版本，是否关闭软件并更新？"));
    const int answer = static_cast<int>(dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow()));
    // The program's end closed it (or it never opened): nothing was chosen.
    return kit::ModalRunsEnded() ? kUpdateAskEnded : answer;
}

void STipUpdatePrompt::ShowMessage(const std::wstring& text) {
    SDlgTipChina dlg(Tr(L"提示"), Tr(L"确认"), std::wstring());
    // The text is translated here, so callers pass it untranslated.
    dlg.AddLine(Tr(text));
    dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
}

UpdateCheck MakeUpdateCheck(UpdateCheckEnv env, std::wstring apiBase) {
    // The lambda holds its own moved copies of env and apiBase, so the caller's values may go.
    return [env = std::move(env), apiBase = std::move(apiBase)](bool tellLatest) {
        return CheckUpdate(env, apiBase, tellLatest);
    };
}

std::function<void()> MakeUpdateResultTip(const UpdateResult& result) {
    // Translated when shown: the language is loaded by then.
    return [result] { STipUpdatePrompt().ShowMessage(UpdateResultTip(result)); };
}

}  // namespace mainui
