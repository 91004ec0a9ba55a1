#pragma once

// A tip dialog (SDlgTipChina) as a value, for callers that show it through
// a replaceable function: texts already translated; an empty caption hides
// its button.

#include <string>
#include <vector>

struct TipRequest {
    std::wstring title;
    std::vector<std::wstring> lines;
    std::wstring okText;
    std::wstring noText;
};

// Shows the tip modally over the owner the modal registry gives; its result
// (1 only is yes).
int ShowTipRequest(const TipRequest& request);
