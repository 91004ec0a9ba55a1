#pragma once

// Why the intake turned a path away, in the user's words (translated): one
// text per verdict, the same in the add dialog's report and in batch_run.

#include <cstdint>
#include <string>

#include "app/intake/file_intake.h"

// The reason for `outcome`, without the path; empty for a usable row. An
// analysed row gives its analysis's own reason (not readable, not media,
// empty, damaged, no video, no usable rate, a cache not converted).
std::wstring TurnedAwayReason(const IntakeOutcome& outcome);

// A file of `page`'s kind offered to the other page: where to add it.
std::wstring OtherPageReason(int32_t page);

// "The folder cannot be read: " and the words for the walk's errno.
std::wstring FolderUnreadableReason(int error);

// Why a walk left a folder or an entry out: a path longer than the system
// takes has the words of TurnedAwayReason's TooLong ("File name too long");
// anything else FolderUnreadableReason.
std::wstring WalkRefusalReason(int error);
