#include "giffile.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../core/palette.h"

namespace {

// A failed write says why in the system's words; giflib's own errors in its.
std::string giferror(const gifout& o, int err)
{
    if (o.out.error)
        return outfailure(o.out, o.out.error);
    const char* why = GifErrorString(err);
    return outfailure(o.out, why ? why : "GIF error");
}

int tofile(GifFileType* g, const GifByteType* data, int n)
{
    return outwrite(*static_cast<outfile*>(g->UserData), data, size_t(n)) ? n : 0;
}

struct rect {
    int lx, ly, ux, uy;  // inclusive
};

// The smallest rectangle holding every pixel that differs from the previous frame;
// the whole screen for the first frame, one pixel if nothing changed.
rect changed(const gifout& o, const screen& s)
{
    if (!o.started)
        return {0, 0, scrw - 1, scrh - 1};
    rect r{scrw, scrh, -1, -1};
    for (int y = 0; y < scrh; y++) {
        const uint8_t* a = s.pix + y * scrw;
        const uint8_t* b = o.prev + y * scrw;
        if (std::memcmp(a, b, scrw) == 0)
            continue;
        int l = 0, u = scrw - 1;
        while (a[l] == b[l])
            l++;
        while (a[u] == b[u])
            u--;
        r = {std::min(r.lx, l), std::min(r.ly, y), std::max(r.ux, u), y};
    }
    if (r.ux < 0)
        return {0, 0, 0, 0};
    return r;
}

// A colour no changed pixel of r takes, to stand for "as in the frame before": the
// unchanged pixels inside the rectangle then become long runs of one code, which
// compress far better than the picture they repeat. NO_TRANSPARENT_COLOR when the
// changes use all 256.
int unused(const gifout& o, const screen& s, const rect& r)
{
    bool used[256] = {};
    for (int y = r.ly; y <= r.uy; y++)
        for (int x = r.lx; x <= r.ux; x++) {
            int i = y * scrw + x;
            if (s.pix[i] != o.prev[i])
                used[s.pix[i]] = true;
        }
    for (int c = 0; c < 256; c++)
        if (!used[c])
            return c;
    return NO_TRANSPARENT_COLOR;
}

}  // namespace

std::string gifopen(gifout& o, const char* path, int scale)
{
    o.scale = scale;
    o.started = false;
    if (scale < 1)
        return "scale must be at least 1";
    std::string failed = outopen(o.out, path);
    if (!failed.empty())
        return failed;
    int err = 0;
    o.g = EGifOpen(&o.out, tofile, &err);
    if (!o.g) {
        failed = giferror(o, err);
        outdiscard(o.out);
        return failed;
    }
    GifColorType colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = {vgapalette[i][0], vgapalette[i][1], vgapalette[i][2]};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map)
        return giferror(o, E_GIF_ERR_NOT_ENOUGH_MEM);
    EGifSetGifVersion(o.g, true);
    int rc = EGifPutScreenDesc(o.g, scrw * scale, scrh * scale, 8, 0, map);
    GifFreeMapObject(map);
    if (rc == GIF_ERROR)
        return giferror(o, o.g->Error);
    // Loop forever.
    static const GifByteType app[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(o.g, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(o.g, 11, app) == GIF_ERROR || EGifPutExtensionBlock(o.g, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(o.g) == GIF_ERROR)
        return giferror(o, o.g->Error);
    return "";
}

std::string gifframe(gifout& o, const screen& s, int delay)
{
    if (!o.g)
        return giferror(o, E_GIF_ERR_NOT_WRITEABLE);
    rect r = changed(o, s);
    const int clear = o.started ? unused(o, s, r) : NO_TRANSPARENT_COLOR;
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delay, clear};
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    const int k = o.scale, w = (r.ux - r.lx + 1) * k, h = (r.uy - r.ly + 1) * k;
    if (EGifPutExtension(o.g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_ERROR ||
        EGifPutImageDesc(o.g, r.lx * k, r.ly * k, w, h, false, nullptr) == GIF_ERROR)
        return giferror(o, o.g->Error);
    std::vector<GifPixelType> row(static_cast<size_t>(w));
    for (int y = r.ly; y <= r.uy; y++) {
        const uint8_t* src = s.pix + y * scrw;
        const uint8_t* was = o.prev + y * scrw;
        for (int x = 0; x < w; x++) {
            int at = r.lx + x / k;
            row[static_cast<size_t>(x)] =
                clear != NO_TRANSPARENT_COLOR && src[at] == was[at] ? static_cast<GifPixelType>(clear) : src[at];
        }
        for (int i = 0; i < k; i++)
            if (EGifPutLine(o.g, row.data(), w) == GIF_ERROR)
                return giferror(o, o.g->Error);
    }
    std::memcpy(o.prev, s.pix, scrsize);
    o.started = true;
    return "";
}

std::string gifclose(gifout& o)
{
    if (!o.g)
        return giferror(o, E_GIF_ERR_NOT_WRITEABLE);
    int err = 0;
    int rc = EGifCloseFile(o.g, &err);  // writes the trailer
    o.g = nullptr;
    if (rc == GIF_ERROR && !o.out.error) {
        std::string failed = giferror(o, err);
        outdiscard(o.out);
        return failed;
    }
    return outcommit(o.out);  // a failed write is discarded here, with its reason
}

void gifdiscard(gifout& o)
{
    if (o.g) {
        int err = 0;
        EGifCloseFile(o.g, &err);
        o.g = nullptr;
    }
    outdiscard(o.out);
}
