// The rule notations on arbitrary text: the first byte picks the reader (ant string,
// table, rule name, or either through parserule), the rest is the text. A refusal
// must say why and point inside the text. A rule read must be in range, and come
// back the same through every form it can be written in (the table, the ant string,
// the rule name); the program file written for it must load, into the machine that
// setrule makes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/progfile.h"
#include "rules/notation.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool sametable(const rule& a, const rule& b)
{
    if (a.states != b.states || a.colors != b.colors)
        return false;
    for (int s = 0; s < a.states; s++)
        for (int c = 0; c < a.colors; c++) {
            const action &x = a.act[s][c], &y = b.act[s][c];
            if (x.write != y.write || x.turn != y.turn || x.next != y.next)
                return false;
        }
    return true;
}

void inrange(const rule& r)
{
    check(r.states >= 1 && r.states <= nstates && r.colors >= 1 && r.colors <= ncolors);
    check(!r.absolute || r.states % 4 == 0);
    for (int s = 0; s < r.states; s++)
        for (int c = 0; c < r.colors; c++) {
            const action& a = r.act[s][c];
            check(a.write >= 0 && a.write < r.colors && a.next >= 0 && a.next < r.states);
            check(a.turn >= 0 && a.turn <= 3);
        }
}

// The same table read back from text written by one of the writers.
void again(const parsed& p, const rule& r)
{
    check(p.ok());
    check(sametable(p.r, r));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n)
{
    if (n == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, n - 1);
    parsed p;
    switch (data[0] % 5) {
    case 0: p = parseant(text); break;
    case 1: p = parseturmite(text); break;
    case 2: p = parsename(text); break;
    case 3: p = parserule("ant", text); break;
    default: p = parserule("turmite", text); break;
    }
    if (!p.ok()) {
        check(p.at <= text.size());
        return 0;
    }
    const rule& r = p.r;
    inrange(r);

    again(parseturmite(pegg(r)), r);  // an absolute rule as the relative one it runs as
    std::string why;
    const std::string ant = antstring(r, &why);
    if (!ant.empty())
        again(parseant(ant), r);
    else
        check(!why.empty());
    why.clear();
    const std::string name = gollyname(r, &why);
    if (!name.empty()) {
        check(isrulename(name));
        again(parsename(name), r);
    } else {
        check(!why.empty());
    }

    const std::vector<int> colors = defaultcolors();
    if (r.colors <= static_cast<int>(colors.size())) {
        static auto loaded = std::make_unique<machine>(), set = std::make_unique<machine>();
        static auto s = std::make_unique<screen>();
        const start st;
        const std::string file = programtext(r, st, colors, "", "from the fuzzer");
        startup(*loaded);
        clearscreen(*s);
        check(loadprogram(file.data(), file.size(), *loaded, *s).ok());
        startup(*set);
        setrule(r, st, colors, *set);
        check(*loaded == *set);
    }
    return 0;
}
