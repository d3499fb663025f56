// The loader alone, on arbitrary bytes: whatever the text, it must end, stay inside
// the screen and the tables (the sanitizers watch), and, on an error, give two
// message lines that cannot drive a terminal. Read from a stream, the same bytes
// must give the same machine, screen and result as read from memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/progfile.h"

namespace {

bool plainline(const std::string& s)
{
    if (s.empty() || s.back() != '\n')
        return false;
    for (size_t i = 0; i + 1 < s.size(); i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n)
{
    static auto m = std::make_unique<machine>(), fm = std::make_unique<machine>();
    static auto s = std::make_unique<screen>(), fs = std::make_unique<screen>();
    startup(*m);
    clearscreen(*s);
    loadresult r = loadprogram(data, n, *m, *s);
    if (FILE* f = n ? fmemopen(const_cast<uint8_t*>(data), n, "rb") : nullptr) {
        startup(*fm);
        clearscreen(*fs);
        loadresult fr = loadprogram(f, *fm, *fs);
        std::fclose(f);
        if (fr.status != r.status || fr.line1 != r.line1 || fr.line2 != r.line2 || fr.line != r.line ||
            fr.column != r.column || *fm != *m ||
            std::memcmp(fs->pix, s->pix, sizeof s->pix) != 0)
            std::abort();
    }
    if (r.ok()) {
        if (!r.line1.empty() || !r.line2.empty())
            std::abort();
    } else if (!plainline(r.line1) || !plainline(r.line2) || r.line < 1 || r.column < 1) {
        std::abort();
    }
    if (m->dir < 0 || m->dir > 3)
        std::abort();
    return 0;
}
