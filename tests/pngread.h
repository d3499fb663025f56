// pngread: a PNG decoded as the tests check it: an indexed picture of colour values
// and whether its palette is the default palette, entry for entry.
#pragma once
#include <spng.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/palette.h"

struct picture {
    uint32_t w = 0, h = 0;
    std::string pix;     // colour values, row after row; empty if it did not decode
    std::string error;   // why it did not decode, or is not 8-bit indexed
    int badentry = -1;   // the first palette entry that is not the default palette's
    bool palettematches() const { return error.empty() && badentry < 0; }
};

inline picture decodepng(const std::string& data)
{
    picture p;
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), data.data(), data.size());
    spng_ihdr ihdr{};
    spng_plte plte{};
    int err = spng_get_ihdr(ctx.get(), &ihdr);
    if (!err)
        err = spng_get_plte(ctx.get(), &plte);
    if (err) {
        p.error = spng_strerror(err);
        return p;
    }
    p.w = ihdr.width;
    p.h = ihdr.height;
    if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED || ihdr.bit_depth != 8) {
        p.error = "colour type " + std::to_string(ihdr.color_type) + ", depth " + std::to_string(ihdr.bit_depth) +
                  "; expected 8-bit indexed";
        return p;
    }
    for (int i = 0; i < 256 && p.badentry < 0; i++) {
        const auto& e = plte.entries[i];
        if (i >= int(plte.n_entries) || e.red != vgapalette[i][0] || e.green != vgapalette[i][1] ||
            e.blue != vgapalette[i][2])
            p.badentry = i;
    }
    p.pix.resize(size_t(p.w) * p.h);
    if ((err = spng_decode_image(ctx.get(), p.pix.data(), p.pix.size(), SPNG_FMT_PNG, 0))) {
        p.pix.clear();
        p.error = spng_strerror(err);
    }
    return p;
}

inline picture readpng(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return decodepng({std::istreambuf_iterator<char>(f), {}});
}
