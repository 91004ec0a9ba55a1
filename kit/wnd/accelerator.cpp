/*
 * Turns accelerator text into a virtual-key code and modifier bits, and keeps a host's list of
 * accelerator and target pairs. Parse reads the modifiers before the last '+' and hands the last
 * part to KeyOf. SAcceleratorMgr holds each pair once, and Process offers a key to matching
 * targets from the newest registration back.
 */
#include "kit/wnd/accelerator.h"

#include <algorithm>

#include "kit/core/attr_parsers.h"

namespace kit {

namespace {

std::optional<UINT> KeyOf(std::wstring_view name) {
    struct Named {
        const wchar_t* name;
        UINT vk;
    };
    static constexpr Named kNames[] = {
        {L"esc", VK_ESCAPE},    {L"escape", VK_ESCAPE},  {L"enter", VK_RETURN},
        {L"return", VK_RETURN}, {L"space", VK_SPACE},    {L"tab", VK_TAB},
        {L"back", VK_BACK},     {L"backspace", VK_BACK}, {L"delete", VK_DELETE},
        {L"del", VK_DELETE},    {L"insert", VK_INSERT},  {L"home", VK_HOME},
        {L"end", VK_END},       {L"pageup", VK_PRIOR},   {L"pagedown", VK_NEXT},
        {L"left", VK_LEFT},     {L"up", VK_UP},          {L"right", VK_RIGHT},
        {L"down", VK_DOWN},
    };
    for (const Named& n : kNames) {
        if (attr::NameEquals(name, n.name)) return n.vk;
    }
    if (name.size() == 1) {
        const wchar_t c = name[0];
        // Letter keys share the upper-case character codes, so 'n' maps to 'N', and digits map to
        // themselves; a lone "f" lands here as the F key.
        if (c >= L'a' && c <= L'z') return static_cast<UINT>(c - L'a' + L'A');
        if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return static_cast<UINT>(c);
    }
    if (name.size() >= 2 && (name[0] == L'f' || name[0] == L'F')) {
        const auto n = attr::ParseInt(name.substr(1));
        // Function keys: "F4" gives ParseInt("4") = 4, so VK_F1 + 3 = VK_F4. A sign right after
        // the F is refused.
        if (n && *n >= 1 && *n <= 12 && name[1] != L'+' && name[1] != L'-') {
            return VK_F1 + static_cast<UINT>(*n - 1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<SAccelerator> SAccelerator::Parse(std::wstring_view text) {
    const auto parts = attr::SplitList(text, L'+');
    if (parts.empty()) return std::nullopt;
    WORD modifiers = 0;
    // Every part but the last must be a modifier, each used at most once. "ctrl+alt+shift+F4"
    // gives 2 | 4 | 1 = 7, while "ctrl+ctrl+x" or "x+ctrl" give nothing.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        WORD bit = 0;
        if (attr::NameEquals(parts[i], L"ctrl")) {
            bit = kCtrl;
        } else if (attr::NameEquals(parts[i], L"alt")) {
            bit = kAlt;
        } else if (attr::NameEquals(parts[i], L"shift")) {
            bit = kShift;
        } else {
            return std::nullopt;
        }
        if (modifiers & bit) return std::nullopt;
        modifiers |= bit;
    }
    const auto key = KeyOf(parts.back());
    if (!key) return std::nullopt;
    return SAccelerator(*key, modifiers);
}

void SAcceleratorMgr::RegisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) {
    // Null targets and empty keys are dropped, and an identical pair is kept only once, so one
    // Unregister undoes any number of Registers.
    if (!target || accel.IsEmpty()) return;
    const auto entry = std::make_pair(accel, target);
    if (std::find(m_entries.begin(), m_entries.end(), entry) == m_entries.end()) {
        m_entries.push_back(entry);
    }
}

void SAcceleratorMgr::UnregisterAccelerator(const SAccelerator& accel, IAcceleratorTarget* target) {
    std::erase(m_entries, std::make_pair(accel, target));
}

void SAcceleratorMgr::UnregisterAccelerators(IAcceleratorTarget* target) {
    std::erase_if(m_entries, [target](const auto& e) { return e.second == target; });
}

bool SAcceleratorMgr::Process(const SAccelerator& accel) {
    // A target may unregister itself or others while it runs.
    const auto snapshot = m_entries;
    // Walks a copy newest first, skipping pairs that an earlier target removed meanwhile, and
    // stops at the first target that takes the key.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (!(it->first == accel)) continue;
        if (std::find(m_entries.begin(), m_entries.end(), *it) == m_entries.end()) continue;
        if (it->second->OnAcceleratorPressed(accel)) return true;
    }
    return false;
}

}  // namespace kit
