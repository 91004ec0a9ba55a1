#pragma once

// The compression-settings dialogs end with 1 when confirmed and with this
// when closed or cancelled; their callers act on 1 only.
inline constexpr int kSettingsDlgClosed = 7;
