#pragma once

// Which page takes files that come from outside the window (the command
// line, a later copy of the program), where no page was chosen by the
// user: the Video page when every file a page takes is a video, the GIF
// page when every such file is a GIF, else the page shown now. Files the
// chosen page does not take are turned away by the intake as usual; for
// those another page takes, OtherPageTaking names it, so the user can be
// told where to add them. By the names alone, like SessionTakesType.

#include <cstdint>
#include <string>
#include <vector>

int32_t PageForHandedFiles(const std::vector<std::wstring>& files, int32_t current);

// The page other than `page` that takes the file; 0 when there is none.
int32_t OtherPageTaking(int32_t page, const std::wstring& path);
