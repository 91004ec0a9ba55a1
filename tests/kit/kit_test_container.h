#pragma once

// A stand-in for a host window: records the events that bubble up to it and
// the areas it is asked to repaint.

#include <string>
#include <vector>

#include "kit/wnd/event_args.h"
#include "kit/wnd/event_map.h"
#include "kit/wnd/swnd_container.h"

namespace kittest {

class TestContainer : public kit::ISwndContainer {
public:
    struct Seen {
        int id;
        std::wstring from;
    };
    std::vector<Seen> events;
    int redraws = 0;
    std::wstring trCtx;

    kit::BOOL OnFireEvent(kit::EventArgs* evt) override {
        events.push_back({evt->GetID(), evt->NameFrom()});
        return HandleEvent(evt);
    }
    kit::HWND GetHostHwnd() override { return nullptr; }
    std::wstring GetTranslatorContext() const override { return trCtx; }
    void OnRedraw(const kit::CRect&) override { ++redraws; }

    virtual kit::BOOL HandleEvent(kit::EventArgs*) { return kit::FALSE; }
};

}  // namespace kittest
