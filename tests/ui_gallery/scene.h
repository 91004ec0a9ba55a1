#pragma once

// The scenes of ui_gallery: each window of the program in one of its typical
// states. A window adds its scenes with one function in its own file and one
// line in scenes.cpp:
//
//   void AddTipScenes(SceneList& scenes) {
//       scenes.Add("tip", "question", [] { ... return host; });
//   }
//
// A scene's function runs on the UI thread with the application, the
// program's resources, its translation and the global definitions in place
// (the gallery's own layouts are reachable too); it creates the host window
// (CreateEx, not shown) in its state and returns it, or null when it cannot.
// The gallery sets the scale, renders or shows it, and destroys it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/shost_wnd.h"

namespace uigallery {

using MakeHost = std::function<std::unique_ptr<kit::SHostWnd>()>;

struct Scene {
    std::string window;  // names the PNG: "<window>-<state>.png"
    std::string state;
    MakeHost make;
};

class SceneList {
public:
    void Add(std::string window, std::string state, MakeHost make) {
        m_scenes.push_back({std::move(window), std::move(state), std::move(make)});
    }
    const std::vector<Scene>& All() const { return m_scenes; }

private:
    std::vector<Scene> m_scenes;
};

// Every scene of the program, in gallery order (scenes.cpp).
void AddAllScenes(SceneList& scenes);

// Visible texts and tips of the host's windows that still hold a CJK glyph
// after translation.
int CountUntranslated(const kit::SHostWnd& host);

}  // namespace uigallery
