// Golly's patterns on arbitrary bytes: a refusal must say why; a pattern imported
// must give a program file that loads, and that world, exported and imported again,
// must come back the same: table, picture, place, heading and state. Before a
// first 0 byte the bytes are the rule file beside the pattern, after it the pattern.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/progfile.h"
#include "rules/golly.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct world {
    machine m;
    screen s;
};

// The world a program file loads; false if the loader refuses it.
bool load(const std::string& text, world& w)
{
    startup(w.m);
    clearscreen(w.s);
    return loadprogram(text.data(), text.size(), w.m, w.s).ok();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n)
{
    const std::string_view all(reinterpret_cast<const char*>(data), n);
    const size_t zero = all.find('\0');
    const std::string_view ruletext = zero == std::string_view::npos ? std::string_view() : all.substr(0, zero);
    const std::string_view text = zero == std::string_view::npos ? all : all.substr(zero + 1);
    static auto p = std::make_unique<gollypattern>();
    std::string err = readgollypattern(text, *p), prog;
    if (err.empty())
        err = gollyimport(*p, ruletext, "from the fuzzer", prog);
    if (!err.empty())
        return 0;
    static auto w = std::make_unique<world>(), back = std::make_unique<world>();
    check(load(prog, *w));
    gollyworld g;
    if (!gollyexport(w->m, w->s, 0, g).empty())
        return 0;  // more cell states than the workbench's, say
    std::string again;
    check(readgollypattern(g.pattern, *p).empty());
    check(gollyimport(*p, g.rule, "from the fuzzer", again).empty());
    check(load(again, *back));
    check(back->m == w->m);
    check(std::memcmp(back->s.pix, w->s.pix, scrsize) == 0);
    return 0;
}
