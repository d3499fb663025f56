/*
 * Turns a recipe text into coloured pixels around a machine's position. readsoup parses and checks
 * the text, soupcount turns the density into an exact pixel count, and rulecolors gathers the
 * palette. souppixels combines these with a seeded splitmix stream into a list of offsets and
 * colours. paintsoup and soupcommands both consume that list, one writing to a screen and the
 * other producing text, so the two agree for the same recipe and machine.
 */
#include "soup.h"

#include <charconv>
#include <utility>

uint64_t splitmix::below(uint64_t n)
{
    using wide = unsigned __int128;
    // The high half of the 128-bit product is the result, below n because the draw is below 2^64.
    // The low half decides rejection: least is itself below n, so a low half of n or more is
    // accepted without the division.
    wide m = wide(next()) * n;
    uint64_t low = uint64_t(m);
    if (low < n) {
        const uint64_t least = (0 - n) % n;  // 2^64 mod n: the draws below it would favour some results
        while (low < least) {
            m = wide(next()) * n;
            low = uint64_t(m);
        }
    }
    return uint64_t(m >> 64);
}

namespace {

bool digits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool number(std::string_view s, uint64_t& v)
{
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return digits(s) && ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string readsoup(std::string_view text, souprecipe& recipe)
{
    // With no first colon c2 is npos as well, so one test covers both missing separators.
    const size_t c1 = text.find(':'), c2 = c1 == text.npos ? c1 : text.find(':', c1 + 1);
    if (c2 == text.npos || text.find(':', c2 + 1) != text.npos)
        return "expected SEED:DENSITY:WIDTHxHEIGHT, such as 7:0.5:64x40";
    const std::string_view seed = text.substr(0, c1), density = text.substr(c1 + 1, c2 - c1 - 1),
                           size = text.substr(c2 + 1);
    souprecipe sp;
    if (!number(seed, sp.seed))
        return "the seed is a whole number from 0 to 18446744073709551615";
    // The density as the decimal it is written in: whole digits, then up to 18 after a point.
    const char* const notshare = "the density is the share of pixels not 0, from 0 to 1, such as 0.35";
    const size_t point = density.find('.');
    const std::string_view whole = density.substr(0, point),
                           fraction = point == density.npos ? std::string_view() : density.substr(point + 1);
    // Eighteen digits fit in 64 bits, as does 10^18, so neither the number calls below nor sp.of
    // can overflow.
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !digits(whole)) ||
        (point != density.npos && !fraction.empty() && !digits(fraction)) || fraction.size() > 18 ||
        whole.size() > 18)
        return notshare;
    uint64_t w = 0, f = 0;
    if (!whole.empty())
        number(whole, w);
    if (!fraction.empty())
        number(fraction, f);
    sp.of = 1;
    for (size_t i = 0; i < fraction.size(); i++)
        sp.of *= 10;
    if (w > 1 || (w == 1 && f > 0))
        return notshare;
    // For 0.35, of is 100 and share is 35; for 1.0 both are 10. The test above keeps share from
    // exceeding of, so soupcount never exceeds the area.
    sp.share = w * sp.of + f;
    const size_t x = size.find_first_of("xX");
    uint64_t width = 0, height = 0;
    if (x == size.npos || !number(size.substr(0, x), width) || !number(size.substr(x + 1), height) ||
        width < 1 || width > uint64_t(scrw) || height < 1 || height > uint64_t(scrh))
        return "the size is WIDTHxHEIGHT, 1 to 320 columns and 1 to 200 rows";
    sp.w = int(width);
    sp.h = int(height);
    // Assigned only once everything has passed, so a failed read leaves the caller's recipe
    // untouched.
    recipe = sp;
    return "";
}

uint32_t soupcount(const souprecipe& recipe)
{
    using wide = unsigned __int128;
    const wide area = wide(recipe.w) * wide(recipe.h);
    // Density 0.5 on 5 x 5 gives (5 * 25 * 2 + 10) / 20 = 13, from 12.5. The products can pass
    // 2^64, hence the wide type.
    return uint32_t((wide(recipe.share) * area * 2 + recipe.of) / (wide(recipe.of) * 2));  // rounded, halves up
}

int rulecolors(const machine& m, uint8_t out[256])
{
    bool in[256] = {};
    in[0] = true;
    for (int st = 0; st < nstates; st++)
        for (int c = 0; c < ncolors; c++) {
            if (m.output[st][c] || m.turn[st][c] || m.nextstate[st][c])
                in[c] = true;
            in[uint8_t(m.output[st][c])] = true;  // stored as its low 8 bits
        }
    int n = 0;
    for (int c = 0; c < 256; c++)
        if (in[c])
            out[n++] = uint8_t(c);
    return n;
}

uint32_t souppixels(const souprecipe& recipe, const machine& m, souppixel* out)
{
    uint8_t colors[256];
    // Colour 0 is always in the palette and sorts first, so the colour draw below starts at index
    // 1.
    const int ncol = rulecolors(m, colors) - 1;  // those after 0
    if (ncol <= 0)
        return 0;
    const int left = foldrem(m.x, scrw) - recipe.w / 2, top = foldrem(m.y, scrh) - recipe.h / 2;
    const uint32_t area = uint32_t(recipe.w) * uint32_t(recipe.h), k = soupcount(recipe);
    static thread_local uint16_t order[scrsize];  // the rectangle's pixels, row by row, shuffled in part
    for (uint32_t i = 0; i < area; i++)
        order[i] = uint16_t(i);
    splitmix r{recipe.seed};
    for (uint32_t i = 0; i < k; i++) {
        // Swapping with a position from i onwards leaves earlier picks alone, so no pixel is drawn
        // twice. Each turn draws the position before the colour; changing that order changes the
        // picture for a seed.
        const uint32_t j = i + uint32_t(r.below(area - i));
        std::swap(order[i], order[j]);
        const int col = left + order[i] % recipe.w, row = top + order[i] / recipe.w;
        out[i] = {uint16_t(foldrem(row, scrh) * scrw + foldrem(col, scrw)), colors[1 + r.below(uint64_t(ncol))]};
    }
    return k;
}

void paintsoup(const souprecipe& recipe, const machine& m, screen& s)
{
    const int left = foldrem(m.x, scrw) - recipe.w / 2, top = foldrem(m.y, scrh) - recipe.h / 2;
    for (int row = 0; row < recipe.h; row++)
        for (int col = 0; col < recipe.w; col++)
            s.pix[foldrem(top + row, scrh) * scrw + foldrem(left + col, scrw)] = 0;
    static thread_local souppixel px[scrsize];
    const uint32_t k = souppixels(recipe, m, px);
    for (uint32_t i = 0; i < k; i++)
        s.pix[px[i].at] = px[i].color;
}

std::string soupcommands(const souprecipe& recipe, const machine& m)
{
    // These corners may be negative or past the edge: x = 10 with width 64 gives columns -22 to
    // 41, which the block command wraps.
    const int left = foldrem(m.x, scrw) - recipe.w / 2, top = foldrem(m.y, scrh) - recipe.h / 2;
    std::string text = "block " + std::to_string(left) + " " + std::to_string(top) + " " +
                       std::to_string(left + recipe.w - 1) + " " + std::to_string(top + recipe.h - 1) + " 0\n";
    static thread_local souppixel px[scrsize];
    const uint32_t k = souppixels(recipe, m, px);
    for (uint32_t i = 0; i < k; i++)
        text += "pixel " + std::to_string(px[i].at % scrw) + " " + std::to_string(px[i].at / scrw) + " " +
                std::to_string(px[i].color) + "\n";
    return text;
}
