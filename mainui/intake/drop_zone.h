#pragma once

// SDropZone ("dropzone"): the button in the middle of the empty file list
// that files are dropped on and that opens the file picker. It draws its
// own face: a pale fill and a border of even dashes, counted afresh for its
// size and scale so that no dash is stretched, with rounded corners; the
// colours follow the state (normal, hover, pushed, disabled). Its text is
// the button's.

#include <utility>
#include <vector>

#include "kit/ctrl/sbutton.h"

namespace mainui {

class SDropZone : public kit::SButton {
    SOUI_CLASS_NAME(kit::SButton, L"dropzone")

public:
    // Layout units (100 %): the dash, the gap it aims at, the border's
    // width and the corners' radius.
    static constexpr int kDash = 5;
    static constexpr int kGap = 4;
    static constexpr int kBorder = 1;
    static constexpr int kRadius = 7;

    // Where the dashes of one straight run go: each [first, second) along
    // the run, all kDash long at `scale`, the gaps between them and at both
    // ends as equal as whole pixels allow. Empty when not even one fits.
    static std::vector<std::pair<int, int>> DashesAlong(int length, int scale);

protected:
    kit::BOOL OnEraseBkgnd(kit::IRenderTarget* rt) override;
};

}  // namespace mainui
