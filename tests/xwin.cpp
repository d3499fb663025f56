// xwin: what the window tests need beyond xdotool.
//
//   xwin shot WINDOW EXPECTED.raw [X Y]
//                                   grabs the window's pixels and compares them with
//                                   the 64,000-byte screen through the default
//                                   palette, at the largest whole scale that fits
//                                   the window, centred on black bars; with X Y, the
//                                   machine's mark is expected there: the screen
//                                   pixels around (X, Y), two deep, must not all
//                                   show the screen, and the machine's own must
//   xwin png FILE.png EXPECTED.raw  checks that a screenshot file is the screen:
//                                   320 x 200, indexed, the default palette
//   xwin close WINDOW               asks the window to close, as a window manager's
//                                   close button does (WM_DELETE_WINDOW)
//   xwin find NAME                  prints the id of a top-level window of that
//                                   name (a message box, which xdotool cannot find:
//                                   its name is UTF-8 only)
//
// Exit status 0 when all is as expected; otherwise what differs is printed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/palette.h"
#include "core/screen.h"
#include "pngread.h"

namespace {

std::vector<uint8_t> slurp(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

bool loadraw(const char* path, std::vector<uint8_t>& raw)
{
    raw = slurp(path);
    if (raw.size() != size_t(scrsize)) {
        std::printf("%s: %zu bytes, not a screen\n", path, raw.size());
        return false;
    }
    return true;
}

int shot(Display* d, Window w, const char* rawpath, int mx = -100, int my = -100)
{
    std::vector<uint8_t> raw;
    if (!loadraw(rawpath, raw))
        return 1;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) {
        std::printf("no such window\n");
        return 1;
    }
    int k = std::min(a.width / scrw, a.height / scrh);
    if (k < 1) {
        std::printf("window is %dx%d, smaller than the screen\n", a.width, a.height);
        return 1;
    }
    int x0 = (a.width - scrw * k) / 2, y0 = (a.height - scrh * k) / 2;
    XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) {
        std::printf("cannot read the window's pixels\n");
        return 1;
    }
    auto channel = [](unsigned long px, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            shift++;
        }
        return int(((px >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    long bad = 0, marked = 0;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            unsigned long px = XGetPixel(img, x, y);
            int sx = x - x0, sy = y - y0;
            bool inside = sx >= 0 && sy >= 0 && sx < scrw * k && sy < scrh * k;
            int ring = std::max(std::abs(sx / k - mx), std::abs(sy / k - my));
            bool mark = inside && ring >= 1 && ring <= 2;
            int c = inside ? raw[(sy / k) * scrw + sx / k] : -1;
            const uint8_t black[3] = {0, 0, 0};
            const uint8_t* want = inside ? vgapalette[c] : black;
            int r = channel(px, img->red_mask), g = channel(px, img->green_mask), b = channel(px, img->blue_mask);
            if (r != want[0] || g != want[1] || b != want[2]) {
                if (mark) {
                    marked++;
                    continue;
                }
                if (bad++ < 5)
                    std::printf("pixel (%d, %d): rgb(%d, %d, %d), expected %s %d rgb(%d, %d, %d)\n", x, y, r, g, b,
                                inside ? "colour" : "black bar", c, want[0], want[1], want[2]);
            }
        }
    }
    XDestroyImage(img);
    if (mx >= 0 && marked == 0) {
        std::printf("no mark around the machine at (%d, %d)\n", mx, my);
        return 1;
    }
    if (bad)
        std::printf("%ld of %d pixels differ (window %dx%d, scale %d)\n", bad, a.width * a.height, a.width, a.height,
                    k);
    return bad ? 1 : 0;
}

int png(const char* path, const char* rawpath)
{
    std::vector<uint8_t> raw;
    if (!loadraw(rawpath, raw))
        return 1;
    picture p = readpng(path);
    if (!p.error.empty()) {
        std::printf("%s: %s\n", path, p.error.c_str());
        return 1;
    }
    if (p.w != uint32_t(scrw) || p.h != uint32_t(scrh)) {
        std::printf("%s: %ux%u; expected 320x200\n", path, p.w, p.h);
        return 1;
    }
    if (p.badentry >= 0) {
        std::printf("%s: palette entry %d is not the default palette's\n", path, p.badentry);
        return 1;
    }
    for (int i = 0; i < scrsize; i++) {
        if (uint8_t(p.pix[i]) != raw[i]) {
            std::printf("%s: pixel (%d, %d) is %d, expected %d\n", path, i % scrw, i / scrw, uint8_t(p.pix[i]),
                        raw[i]);
            return 1;
        }
    }
    return 0;
}

int closewin(Display* d, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
}

int find(Display* d, const char* name)
{
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n))
        return 1;
    int rc = 1;
    for (unsigned i = 0; i < n && rc; i++) {
        XTextProperty t;
        if (XGetWMName(d, kids[i], &t) && t.value) {
            if (std::string(reinterpret_cast<char*>(t.value), t.nitems) == name) {
                std::printf("%lu\n", kids[i]);
                rc = 0;
            }
            XFree(t.value);
        }
    }
    if (kids)
        XFree(kids);
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "png" && argc == 4)
        return png(argv[2], argv[3]);
    if ((cmd == "shot" && (argc == 4 || argc == 6)) || ((cmd == "close" || cmd == "find") && argc == 3)) {
        Display* d = XOpenDisplay(nullptr);
        if (!d) {
            std::printf("cannot open the display\n");
            return 1;
        }
        Window w = std::strtoul(argv[2], nullptr, 0);
        int rc = cmd == "find"  ? find(d, argv[2])
                 : cmd != "shot"  ? closewin(d, w)
                 : argc == 6    ? shot(d, w, argv[3], std::atoi(argv[4]), std::atoi(argv[5]))
                                : shot(d, w, argv[3]);
        XCloseDisplay(d);
        return rc;
    }
    std::fprintf(stderr, "usage: xwin shot WINDOW RAW | xwin png FILE RAW | xwin close WINDOW\n");
    return 2;
}
