// iconcrop: cuts a square out of an indexed PNG that veldrift-render wrote, for the
// desktop icon. Build-time helper, not installed.
//   iconcrop IN.png OUT.png X Y SIZE
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using spngptr = std::unique_ptr<spng_ctx, void (*)(spng_ctx*)>;

struct file {
    FILE* f;
    explicit file(const char* path, const char* mode) : f(std::fopen(path, mode)) {}
    ~file() { if (f) std::fclose(f); }
};

// Returns an empty string on success and otherwise the message that main prints.
std::string crop(const char* in, const char* out, long x0, long y0, long size)
{
    file fi(in, "rb");
    if (!fi.f)
        return std::string("cannot open ") + in;
    // Declared after fi, so it is destroyed first: the context goes before the FILE it reads from
    // is closed. enc and fo below follow the same order.
    spngptr dec(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_file(dec.get(), fi.f);
    spng_ihdr ihdr{};
    spng_plte plte{};
    if (spng_get_ihdr(dec.get(), &ihdr) || spng_get_plte(dec.get(), &plte))
        return std::string(in) + ": not a PNG with a palette";
    // At 8 bits a pixel is one byte, which the width * height buffer and the copy loop rely on.
    if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED || ihdr.bit_depth != 8)
        return std::string(in) + ": not an 8-bit indexed PNG";
    // Touching the edge is allowed: in a picture 320 wide, X 288 with SIZE 32 passes, X 289 does
    // not.
    if (x0 < 0 || y0 < 0 || size < 1 || x0 + size > long(ihdr.width) || y0 + size > long(ihdr.height))
        return "the square does not lie inside the picture";
    std::vector<unsigned char> pix(size_t(ihdr.width) * ihdr.height);
    // SPNG_FMT_PNG keeps the file's own format, so pix holds palette indices, not colours.
    if (int e = spng_decode_image(dec.get(), pix.data(), pix.size(), SPNG_FMT_PNG, 0))
        return std::string(in) + ": " + spng_strerror(e);

    std::vector<unsigned char> sq(size_t(size) * size);
    // With width 320, X 10 and Y 2, the start of row 1 comes from pix[3 * 320 + 10], which is
    // pix[970].
    for (long y = 0; y < size; y++)
        for (long x = 0; x < size; x++)
            sq[y * size + x] = pix[(y0 + y) * ihdr.width + x0 + x];

    file fo(out, "wb");
    if (!fo.f)
        return std::string("cannot create ") + out;
    spngptr enc(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_png_file(enc.get(), fo.f);
    spng_ihdr oh{};
    oh.width = oh.height = uint32_t(size);
    oh.bit_depth = 8;
    oh.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(enc.get(), &oh);
    // The indices were copied unchanged, so they need the input's palette in its original order.
    spng_set_plte(enc.get(), &plte);
    if (int e = spng_encode_image(enc.get(), sq.data(), sq.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        return std::string(out) + ": " + spng_strerror(e);
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fputs("usage: iconcrop IN.png OUT.png X Y SIZE\n", stderr);
        return 2;
    }
    std::string err = crop(argv[1], argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    if (!err.empty()) {
        std::fprintf(stderr, "iconcrop: %s\n", err.c_str());
        // crop has returned and closed the file, so a partly written picture can be removed here.
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
