#pragma once

// Small commands between windows of this process: WM_COPYDATA with one
// fixed-size record. The message never carries an address. The sender lends
// the data (and a record's script text) for the length of the synchronous
// send under an id; the receiver copies them out through that id, which is
// dead as soon as the send returns. A WM_COPYDATA that was posted, forged, or
// arrives late finds nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_messages.h"

namespace ShareCode {

constexpr platform::UINT WM_COPYDATA = 0x004A;

// Command codes in use.
constexpr int32_t kCopyDataAdScript = 20002;  // advertisement bridge: run the script text

// The record, 536 bytes as the Windows program laid it out.
struct CopyDataPacket {
    int32_t code = -1;
    char16_t text[260] = {};  // no sender fills it
    uint32_t reserved = 0;    // alignment
    // Id of the text lent with the send (see SendCopyDataRecord); 0 for none.
    uint64_t textId = 0;
};
static_assert(sizeof(CopyDataPacket) == 536);
static_assert(offsetof(CopyDataPacket, text) == 4);
static_assert(offsetof(CopyDataPacket, textId) == 528);

// What a receiver gets: dwData, cbData and a copy of the bytes.
struct CopyDataMessage {
    uint64_t dwData = 0;
    uint32_t cbData = 0;
    std::vector<uint8_t> bytes;
};

// Sends WM_COPYDATA (dwData 0) to the window and waits for its answer; true
// when the answer is not 0. A null window gives false without sending.
bool SendCopyData(const void* data, uint32_t size, platform::HWND target, platform::WPARAM wparam);

// SendCopyData of the 536-byte record, lending `text` (when given) for the
// send: the record's textId is set to the loan's id.
bool SendCopyDataRecord(const CopyDataPacket& record, platform::HWND target,
                        platform::WPARAM wparam, const std::wstring* text = nullptr);

// For the receiver's WM_COPYDATA handler: the message behind the lparam,
// false when there is none (the send is over, or the message was not one).
bool ReadCopyData(platform::LPARAM lparam, CopyDataMessage& message);

// A record read from the message: false unless cbData is 536. `text` gets the
// lent text, or stays empty when there is none or the loan is over.
bool ReadCopyDataRecord(platform::LPARAM lparam, CopyDataPacket& record, std::wstring& text);

}  // namespace ShareCode
