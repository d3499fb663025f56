#include "pngfile.h"

#include <spng.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "../core/palette.h"

std::string writepng(const char* path, const screen& s, int scale)
{
    if (scale < 1)
        return "scale must be at least 1";
    const size_t w = size_t(scrw) * size_t(scale), h = size_t(scrh) * size_t(scale);
    std::vector<uint8_t> img;
    const uint8_t* data = s.pix;
    if (scale > 1) {
        img.resize(w * h);
        for (size_t y = 0; y < h; y++)
            for (size_t x = 0; x < w; x++)
                img[y * w + x] = s.pix[(y / size_t(scale)) * scrw + x / size_t(scale)];
        data = img.data();
    }

    FILE* f = std::fopen(path, "wb");
    if (!f)
        return std::string(path) + ": " + std::strerror(errno);
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_png_file(ctx.get(), f);

    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(w);
    ihdr.height = static_cast<uint32_t>(h);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(ctx.get(), &ihdr);

    spng_plte plte{};
    plte.n_entries = 256;
    for (int i = 0; i < 256; i++) {
        plte.entries[i].red = vgapalette[i][0];
        plte.entries[i].green = vgapalette[i][1];
        plte.entries[i].blue = vgapalette[i][2];
    }
    spng_set_plte(ctx.get(), &plte);

    int err = spng_encode_image(ctx.get(), data, w * h, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    ctx.reset();
    bool closed = std::fclose(f) == 0;
    if (err)
        return std::string(path) + ": " + spng_strerror(err);
    if (!closed)
        return std::string(path) + ": write failed";
    return "";
}
