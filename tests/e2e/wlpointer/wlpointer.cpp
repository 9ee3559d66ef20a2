// lf-wl-pointer: a pointer for end-to-end tests on a headless wlroots
// compositor, which has no input device of its own. It makes a virtual pointer
// and plays the steps given as arguments:
//
//   move X Y      the pointer to (X, Y) of the output (absolute)
//   press, release, click   the left button
//   wait MS       let the client under the pointer react
//
// Usage: lf-wl-pointer WIDTHxHEIGHT STEP...   (the output's size in pixels)

#include "virtual-pointer-client.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
constexpr uint32_t LeftButton = 0x110; // BTN_LEFT
// The registry listener fills both during the first roundtrip in main; each stays null when the
// compositor does not offer it.
zwlr_virtual_pointer_manager_v1 *manager = nullptr;
wl_seat *seat = nullptr;

// Binds version 1 of each interface. The !seat check keeps the first seat announced, while a
// second manager would replace the first.
void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}
// Removal events are ignored.
void globalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

// The event timestamp in milliseconds from a steady clock, truncated to the protocol's 32-bit time
// argument.
uint32_t now()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

int usage()
{
    // Exit status 2 marks bad arguments, apart from the status 1 used for Wayland failures.
    std::fprintf(stderr,
                 "usage: lf-wl-pointer WIDTHxHEIGHT [move X Y|press|release|click|wait MS]...\n");
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    unsigned width = 0, height = 0;
    // "%ux%u" reads "1280x720" as width 1280 and height 720. A zero side is rejected because
    // positions are given relative to these extents.
    if (argc < 2 || std::sscanf(argv[1], "%ux%u", &width, &height) != 2 || !width || !height)
        return usage();

    // A null name connects to the display named by WAYLAND_DISPLAY.
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "lf-wl-pointer: no Wayland display\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    // One roundtrip delivers the registry's globals, so afterwards manager and seat are either set
    // or known to be absent.
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "lf-wl-pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    // The seat may still be null here; it is passed on as it stands.
    zwlr_virtual_pointer_v1 *pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    // Let the seat announce its new pointer before anything moves it.
    wl_display_roundtrip(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Flushes requests, waits for the compositor's reply, then sleeps. A negative roundtrip result
    // means the connection failed, and the step fails with it.
    auto settle = [&](int ms) {
        if (wl_display_roundtrip(display) < 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    };
    int status = 0;
    // Steps run in order until one sets a nonzero status.
    for (int i = 2; i < argc && status == 0; ++i) {
        const std::string step = argv[i];
        // "move" takes two more arguments; without both it falls through to usage. strtoul turns
        // non-numeric text into 0.
        if (step == "move" && i + 2 < argc) {
            const unsigned x = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            const unsigned y = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            // Example: "move 640 360" on a 1280x720 output puts the pointer at the centre.
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (step == "press" || step == "release" || step == "click") {
            if (step != "release") {
                zwlr_virtual_pointer_v1_button(pointer, now(), LeftButton,
                                               WL_POINTER_BUTTON_STATE_PRESSED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
            if (step == "click" && !settle(50))
                status = 1;
            if (step != "press") {
                zwlr_virtual_pointer_v1_button(pointer, now(), LeftButton,
                                               WL_POINTER_BUTTON_STATE_RELEASED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else if (step == "wait" && i + 1 < argc) {
            if (!settle(std::atoi(argv[++i])))
                status = 1;
            // "wait" consumes its own argument and has already settled, so it skips the 50 ms
            // settle that follows every other step.
            continue;
        } else {
            status = usage();
            break;
        }
        if (!settle(50))
            status = 1;
    }
    // Protocol errors are checked once, after all steps.
    if (wl_display_get_error(display)) {
        std::fprintf(stderr, "lf-wl-pointer: protocol error %d\n", wl_display_get_error(display));
        status = 1;
    }
    // Objects are destroyed child first. The roundtrip below lets the compositor handle these
    // requests before the connection closes.
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(manager);
    if (seat)
        wl_seat_destroy(seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
