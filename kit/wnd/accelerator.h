#pragma once

// Keyboard accelerators: a key with Shift, Ctrl and Alt. A control's "accel"
// attribute ("esc", "enter", "n", "ctrl+alt+shift+F4") registers it with its
// host, which offers every key that the focused window does not take to the
// targets registered for it, the last registered first, until one takes it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/core/winshim.h"

namespace kit {

class SAccelerator {
public:
    static constexpr WORD kShift = 1;
    static constexpr WORD kCtrl = 2;
    static constexpr WORD kAlt = 4;

    SAccelerator() = default;
    SAccelerator(UINT vk, WORD modifiers) : m_vk(static_cast<WORD>(vk)), m_modifiers(modifiers) {}

    // "esc", "enter", "space", "tab", "back", "delete", "insert", "home",
    // "end", "pageup", "pagedown", "left", "up", "right", "down", "f1"-"f12",
    // a letter or a digit; modifiers "ctrl+", "alt+", "shift+" in any order;
    // no regard to case. Nothing for anything else.
    static std::optional<SAccelerator> Parse(std::wstring_view text);

    UINT GetKey() const { return m_vk; }
    WORD GetModifiers() const { return m_modifiers; }
    bool IsEmpty() const { return m_vk == 0; }
    friend bool operator==(const SAccelerator&, const SAccelerator&) = default;

private:
    WORD m_vk = 0;
    WORD m_modifiers = 0;
};

class IAcceleratorTarget {
public:
    virtual ~IAcceleratorTarget() = default;
    // True when the target took the key.
    virtual bool OnAcceleratorPressed(const SAccelerator& accel) = 0;
};

class IAcceleratorMgr {
public:
    virtual ~IAcceleratorMgr() = default;
    virtual void RegisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) = 0;
    virtual void UnregisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) = 0;
    // Every registration of the target.
    virtual void UnregisterAccelerators(IAcceleratorTarget* target) = 0;
};

// The manager a host keeps.
class SAcceleratorMgr : public IAcceleratorMgr {
public:
    void RegisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) override;
    void UnregisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) override;
    void UnregisterAccelerators(IAcceleratorTarget* target) override;
    // Offers the key to its targets; true when one took it.
    bool Process(const SAccelerator& accel);
    size_t Count() const { return m_entries.size(); }

private:
    std::vector<std::pair<SAccelerator, IAcceleratorTarget*>> m_entries;
};

}  // namespace kit
