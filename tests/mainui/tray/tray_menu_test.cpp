// The tray menu's items by the main window's and floating window's state.

#include "mainui/tray/tray_menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Ids(const std::vector<TrayMenuItem>& items) {
    std::vector<int> ids;
    for (const TrayMenuItem& item : items) ids.push_back(item.id);
    return ids;
}

TEST(TrayMenu, ItemsByWindowState) {
    struct Case {
        const char* what;
        TrayMenuState state;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"main visible, no floating window", {true, false, false}, {41, 43}},
        {"main hidden, no floating window", {false, false, false}, {42, 43}},
        {"main visible, floating window hidden", {true, true, false}, {41, 44, 43}},
        {"main hidden, floating window hidden", {false, true, false}, {42, 44, 43}},
        {"floating window shown: not offered", {true, true, true}, {41, 43}},
        // Visible flag of a window that does not exist means nothing.
        {"no floating window, stale visible flag", {false, false, true}, {42, 43}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ids(ComposeTrayMenu(c.state)), c.ids) << c.what;
}

}  // namespace
