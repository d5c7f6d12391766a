#include "platform/desktop/DisplayInputExtensions.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace ovrin::platform {

namespace {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

bool offersXInput2(Display* display) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    // Asking for the version of an extension the server lacks is a protocol error, which Xlib's
    // default handler answers by ending the program.
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return false;
    int major = 2;
    int minor = 0;
    return XIQueryVersion(display, &major, &minor) == Success && major >= 2;
}

bool offersXTest(Display* display) {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(display, &event, &error, &major, &minor);
}

}  // namespace

bool displayOffersInputExtensions() {
    const std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
    return display && offersXInput2(display.get()) && offersXTest(display.get());
}

}  // namespace ovrin::platform
