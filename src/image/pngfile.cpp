/*
 * Turns palette-indexed pixels into a PNG through libspng, either into a string or into an
 * outfile. Both routes create an encoder context, attach a callback that receives the encoded
 * bytes, and share encode for the header, palette and rows. The file route then commits or
 * discards the outfile, so that no exit after a successful open leaves its temporary behind.
 */
#include "pngfile.h"

#include <spng.h>

#include <memory>
#include <vector>

#include "../core/palette.h"
#include "outfile.h"

namespace {

int tofile(spng_ctx*, void* user, void* data, size_t n)
{
    // SPNG_IO_ERROR only stops the encoder; the system's reason stays in the outfile's error for
    // outcommit to report.
    return outwrite(*static_cast<outfile*>(user), data, n) ? 0 : SPNG_IO_ERROR;
}

// Encodes row by row, so an enlarged picture needs one enlarged row in memory.
int encode(spng_ctx* ctx, const uint8_t* pix, uint32_t width, uint32_t height, int scale)
{
    const uint32_t k = uint32_t(scale), w = width * k, h = height * k;
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_plte plte{};
    plte.n_entries = 256;
    for (int i = 0; i < 256; i++)
        plte.entries[i] = {vgapalette[i][0], vgapalette[i][1], vgapalette[i][2], 0};
    int err = spng_set_ihdr(ctx, &ihdr);
    if (!err)
        err = spng_set_plte(ctx, &plte);
    // No buffer is passed: the rows follow one by one below, and finalizing ends the PNG after the
    // last.
    if (!err)
        err = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    std::vector<uint8_t> row(w);
    for (uint32_t y = 0; y < h && !err; y++) {
        const uint8_t* src = pix + (y / k) * width;
        // Each source pixel repeats k times: at k = 3, x = 7 reads column 2.
        for (uint32_t x = 0; x < w; x++)
            row[x] = src[x / k];
        err = spng_encode_row(ctx, row.data(), row.size());
    }
    // SPNG_EOI is what the last row returns on success.
    return err == SPNG_EOI ? 0 : err;
}

int tostring(spng_ctx*, void* user, void* data, size_t n)
{
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
    return 0;
}

}  // namespace

std::string pngbytes(const uint8_t* pix, int width, int height, std::string& out)
{
    out.clear();
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    int err = ctx ? spng_set_png_stream(ctx.get(), tostring, &out) : SPNG_EMEM;
    if (!err)
        err = encode(ctx.get(), pix, uint32_t(width), uint32_t(height), 1);
    return err ? spng_strerror(err) : "";
}

std::string writepng(const char* path, const screen& s, int scale)
{
    return writepng(path, s.pix, scrw, scrh, scale);
}

std::string writepng(const char* path, const uint8_t* pix, int width, int height, int scale)
{
    if (scale < 1)
        return "scale must be at least 1";
    outfile f;
    std::string failed = outopen(f, path);
    if (!failed.empty())
        return failed;
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    int err = ctx ? spng_set_png_stream(ctx.get(), tofile, &f) : SPNG_EMEM;
    if (!err)
        err = encode(ctx.get(), pix, uint32_t(width), uint32_t(height), scale);
    // With f.error set this branch is skipped, so that outcommit gives the system's reason.
    if (err && !f.error) {
        outdiscard(f);
        return outfailure(f, spng_strerror(err));
    }
    return outcommit(f);  // a failed write is discarded here, with its reason
}
