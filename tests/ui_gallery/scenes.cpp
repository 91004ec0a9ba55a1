#include "tests/ui_gallery/scene.h"

#include "tests/resources/resource_lint.h"

namespace uigallery {

void AddAllScenes(SceneList& scenes) {
    AddGlobalScenes(scenes);
}

int CountUntranslated(const kit::SHostWnd& host) {
    int count = 0;
    auto visit = [&](auto&& self, const kit::SWindow* window) -> void {
        for (; window; window = window->GetNextSibling()) {
            if (!window->IsVisible(kit::TRUE)) continue;
            if (reslint::HasCjk(window->GetWindowText())) ++count;
            if (reslint::HasCjk(window->GetToolTipText())) ++count;
            self(self, window->GetFirstChild());
        }
    };
    visit(visit, host.GetRoot());
    return count;
}

}  // namespace uigallery
