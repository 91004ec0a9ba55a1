/*
 * Picks the page for files handed in from outside, and names another page that takes a given file.
 * Both ask SessionTakesType of the Video and GIF pages.
 */
#include "app/intake/page_choice.h"

#include "app/intake/file_intake.h"
#include "app/settings/out_param_manager.h"

int32_t PageForHandedFiles(const std::vector<std::wstring>& files, int32_t current) {
    bool videos = false;
    bool gifs = false;
    for (const std::wstring& file : files) {
        videos = videos || SessionTakesType(kSessionVideo, file);
        gifs = gifs || SessionTakesType(kSessionGif, file);
    }
    // Mixed files or neither kind keep `current`: for example, one video and one GIF stay on the
    // page shown now.
    if (videos && !gifs) return kSessionVideo;
    if (gifs && !videos) return kSessionGif;
    return current;
}

int32_t OtherPageTaking(int32_t page, const std::wstring& path) {
    for (const int32_t other : {kSessionVideo, kSessionGif}) {
        if (other != page && SessionTakesType(other, path)) return other;
    }
    return 0;
}
