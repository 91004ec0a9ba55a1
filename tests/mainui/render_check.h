#pragma once

// One state of a window, opened at 100 % and again at 200 %: it renders at
// twice its size at 200 % with every visible text translated. `check` adds
// the state's own expectations for each opening. When the environment
// variable `keepEnv` names a folder, the pictures stay there for a look as
// <name>-<dpi>.png.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/kit/qt/qt_test_support.h"
#include "tests/resources/resource_lint.h"

namespace mainuitest {

template <typename Window>
void CheckRendersAtBothScales(
    const std::string& name, const std::function<std::unique_ptr<Window>()>& open,
    const std::function<void(int dpi)>& useDpi, const char* keepEnv,
    const std::function<void(Window&, const QImage&, int dpi)>& check = {}) {
    const char* keep = std::getenv(keepEnv);
    QSize at100;
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(name + " at " + std::to_string(dpi));
        useDpi(dpi);
        std::unique_ptr<Window> window = open();
        ASSERT_NE(window, nullptr);
        const QImage image = kittest::qt::RenderHost(window->GetHwnd());
        EXPECT_EQ(reslint::CountUntranslated(window->GetRoot()), 0);
        if (check) check(*window, image, dpi);
        if (dpi == 96) {
            at100 = image.size();
        } else {
            EXPECT_EQ(image.size(), at100 * 2);
        }
        if (keep) {
            kittest::qt::SaveHostPng(
                window->GetHwnd(),
                (std::filesystem::path(keep) / (name + "-" + std::to_string(dpi) + ".png"))
                    .string());
        }
        window->DestroyWindow();
    }
}

}  // namespace mainuitest
