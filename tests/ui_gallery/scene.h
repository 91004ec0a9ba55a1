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
// program's resources, its translation, its extension controls, tooltips and
// the global definitions in place (the gallery's own layouts and skins are
// reachable too); it creates the host window (CreateEx, not shown) in its
// state and returns it, or null when it cannot. The gallery sets the scale,
// renders or shows it, and destroys it.
//
// Two more kinds for what one host cannot show:
// - AddLayered: a host with pop-ups over it (a mask and a dialog, an open
//   drop-down, a tooltip). The function gets the scale and sets it on its
//   host before it opens them; the picture is the host with every pop-up
//   drawn over it where it stands, cut to the host.
// - AddPicture: a picture drawn at a scale (a sheet of skins).

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/shost_wnd.h"

namespace uigallery {

using MakeHost = std::function<std::unique_ptr<kit::SHostWnd>()>;

struct SceneWindows {
    std::unique_ptr<kit::SHostWnd> host;
    // Pop-ups drawn over the host in this order.
    std::vector<kit::HWND> popups;
    // What the pop-ups need alive (their windows, their owners); released
    // last first, before the host goes.
    std::vector<std::shared_ptr<void>> keep;
};
using MakeWindows = std::function<SceneWindows(int scale)>;
using MakePicture = std::function<QImage(int scale)>;

struct Scene {
    std::string window;  // names the PNG: "<window>-<state>.png"
    std::string state;
    MakeHost make;
    MakeWindows makeLayered;
    MakePicture makePicture;
};

class SceneList {
public:
    void Add(std::string window, std::string state, MakeHost make) {
        m_scenes.push_back({std::move(window), std::move(state), std::move(make), {}, {}});
    }
    void AddLayered(std::string window, std::string state, MakeWindows make) {
        m_scenes.push_back({std::move(window), std::move(state), {}, std::move(make), {}});
    }
    void AddPicture(std::string window, std::string state, MakePicture make) {
        m_scenes.push_back({std::move(window), std::move(state), {}, {}, std::move(make)});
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
