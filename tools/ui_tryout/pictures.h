#pragma once

// Pictures of the journey, one set per step: the main window as
// DIR/NN-STEP.png and the dialog in front, when there is one, as
// DIR/NN-STEP-DIALOG.png. Each saved file is named on the error output as
// "png=FILE". Without a folder nothing is saved.

#include <string>

namespace kit {
class SHostWnd;
}

namespace tryout {

class Pictures {
public:
    // Creates the folder; an empty one saves nothing.
    explicit Pictures(std::string dir);

    // False when a picture could not be saved.
    bool Take(const std::string& step, const kit::SHostWnd& main,
              const kit::SHostWnd* dialog = nullptr, const std::string& dialogName = "dialog");

private:
    bool Save(const kit::SHostWnd& host, const std::string& name);

    std::string m_dir;
    int m_count = 0;
};

}  // namespace tryout
