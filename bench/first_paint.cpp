// Times one start of a program from its exec to the first paint of its main
// window, watched on the X server with the DAMAGE extension: every new
// top-level window gets a damage object when it is created, and the clock
// stops at the first damage of a mapped window at least MIN_EDGE pixels on
// each side whose pixels are not one flat colour (the server's own
// background fill on mapping is not a paint). The program is then stopped
// with SIGTERM (SIGKILL after 10 s). Prints "seconds=S window=0xID".
//
//   first_paint [--min-edge N] [--timeout S] -- PROGRAM [ARGS...]
//
// DISPLAY names the X server; the program inherits the environment.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply) {
    return Reply<T>(reply, &std::free);
}

struct Options {
    int minEdge = 200;
    double timeoutSeconds = 30;
    std::vector<char*> program;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return false;
        if (option == "--min-edge") {
            options.minEdge = std::atoi(argv[++i]);
        } else if (option == "--timeout") {
            options.timeoutSeconds = std::atof(argv[++i]);
        } else {
            return false;
        }
    }
    for (++i; i < argc; ++i) options.program.push_back(argv[i]);
    options.program.push_back(nullptr);
    return options.program.size() > 1;
}

// A mapped window of at least `minEdge` pixels on each side.
bool BigAndViewable(xcb_connection_t* x, xcb_window_t window, int minEdge) {
    const auto attributes =
        Own(xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    const auto geometry = Own(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
    return geometry && geometry->width >= minEdge && geometry->height >= minEdge;
}

// Whether a band across the middle of the window holds more than one colour.
bool HasDrawing(xcb_connection_t* x, xcb_window_t window) {
    const auto geometry = Own(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
    if (!geometry) return false;
    const auto image = Own(xcb_get_image_reply(
        x,
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                      static_cast<int16_t>(geometry->height / 4), geometry->width,
                      static_cast<uint16_t>(geometry->height / 2), ~0u),
        nullptr));
    if (!image) return false;
    const uint8_t* data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    if (length < 8) return false;
    uint32_t first;
    std::memcpy(&first, data, 4);
    for (int at = 4; at + 4 <= length; at += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, data + at, 4);
        if ((pixel & 0xFFFFFFu) != (first & 0xFFFFFFu)) return true;
    }
    return false;
}

// `ended`: the child's pidfd, readable once it has ended.
void Stop(pid_t child, int ended) {
    ::kill(child, SIGTERM);
    pollfd wait{ended, POLLIN, 0};
    if (::poll(&wait, 1, 10000) != 1) ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs("usage: first_paint [--min-edge N] [--timeout S] -- PROGRAM [ARGS...]\n",
                   stderr);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        std::fputs("first_paint: cannot open the display\n", stderr);
        return 1;
    }
    const auto damageVersion =
        Own(xcb_damage_query_version_reply(x, xcb_damage_query_version(x, 1, 1), nullptr));
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x, &xcb_damage_id);
    if (!damageVersion || !damage || !damage->present) {
        std::fputs("first_paint: the X server has no DAMAGE extension\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    // The mask is in place before the program starts.
    Own(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    const Clock::time_point started = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        ::execvp(options.program[0], options.program.data());
        std::perror("first_paint: exec");
        ::_exit(127);
    }

    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (ended < 0) {
        std::perror("first_paint: pidfd_open");
        ::kill(child, SIGKILL);
        return 1;
    }
    const Clock::time_point limit =
        started + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(options.timeoutSeconds));
    const int fd = xcb_get_file_descriptor(x);
    xcb_window_t painted = XCB_NONE;
    double seconds = -1;
    while (painted == XCB_NONE) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(x),
                                                                         &std::free);
        if (!event) {
            if (xcb_connection_has_error(x)) break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
            if (left.count() <= 0) break;
            pollfd wait[2] = {{fd, POLLIN, 0}, {ended, POLLIN, 0}};
            ::poll(wait, 2, static_cast<int>(left.count()));
            if (wait[1].revents & POLLIN) {
                ::waitpid(child, nullptr, 0);
                std::fputs("first_paint: the program ended before it painted\n", stderr);
                return 1;
            }
            continue;
        }
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
            if (created->parent != root) continue;
            xcb_damage_create(x, xcb_generate_id(x), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(x);
        } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
            const Clock::time_point at = Clock::now();
            const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
            if (BigAndViewable(x, notify->drawable, options.minEdge) &&
                HasDrawing(x, notify->drawable)) {
                painted = notify->drawable;
                seconds = std::chrono::duration<double>(at - started).count();
            } else {
                // Empty again, so that the next drawing reports.
                xcb_damage_subtract(x, notify->damage, XCB_NONE, XCB_NONE);
                xcb_flush(x);
            }
        }
    }
    Stop(child, ended);
    ::close(ended);
    xcb_disconnect(x);
    if (painted == XCB_NONE) {
        std::fputs("first_paint: no paint within the time\n", stderr);
        return 1;
    }
    std::printf("seconds=%.4f window=0x%x\n", seconds, painted);
    return 0;
}
