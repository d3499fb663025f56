/*
 * Numbers the rules of a space and reduces a rule to the least of its equivalent forms. A space is
 * parsed and its size counted in 64 bits, which bounds the indices that may then be decoded;
 * decoding reads an index as a number whose digits are turns or table entries. Reduction tries the
 * permitted renamings, plain and mirrored, and builds the key from the smallest encoding. The last
 * functions reflect coordinates on the wrapping screen. Nothing is shared between calls except the
 * space the caller passes on.
 */
#include "space.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace {

bool mul(uint64_t a, uint64_t b, uint64_t& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

// The whole of s must be a number: empty text, trailing characters or a value too large for int
// all fail. A minus sign is accepted, so callers check the range.
bool readint(std::string_view s, int& n)
{
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size();
}

// The rule as the sequence compared for the least form.
std::vector<int16_t> encode(const rule& r)
{
    std::vector<int16_t> e;
    e.reserve(static_cast<size_t>(r.states * r.colors * 3));
    for (int s = 0; s < r.states; s++)
        for (int c = 0; c < r.colors; c++)
            e.insert(e.end(), {r.act[s][c].write, r.act[s][c].turn, r.act[s][c].next});
    return e;
}

// The key: the size, then the least form's entries.
std::string keyof(const rule& r, const std::vector<int16_t>& code)
{
    // The size goes in front because a 2 by 3 and a 3 by 2 table have equally many entries. The
    // entries follow as raw bytes, so the key is binary and may hold zeros.
    std::string key = std::to_string(r.states);
    key += r.absolute ? 'a' : ',';
    key += std::to_string(r.colors);
    key += ':';
    key.append(reinterpret_cast<const char*>(code.data()), code.size() * sizeof code[0]);
    return key;
}

// Swaps 1 and 3 and keeps 0 and 2; the remainder brings 4 - 0 back to 0.
int16_t mirroredturn(int16_t turn)
{
    return static_cast<int16_t>((4 - turn) % 4);
}

}  // namespace

std::string parsespace(const std::string& text, const std::string& letters, space& sp)
{
    sp = space{};
    for (char ch : letters) {
        const size_t t = turnletters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        if (t == std::string_view::npos)
            return "--turns: " + std::string(1, ch) + " is not one of N, R, U, L";
        // A repeated turn would give one rule several numbers.
        if (std::find(sp.turns.begin(), sp.turns.end(), static_cast<int>(t)) != sp.turns.end())
            return "--turns: " + std::string(1, ch) + " is given twice";
        sp.turns.push_back(static_cast<int>(t));
    }
    if (sp.turns.empty())
        return "--turns: no turns";
    const uint64_t nt = sp.turns.size();
    const std::string_view v(text);
    if (v.substr(0, 4) == "ant:") {
        sp.ant = true;
        if (!readint(v.substr(4), sp.maxlen) || sp.maxlen < 2 || sp.maxlen > ncolors)
            return "--space ant:N: N is the longest string, 2.." + std::to_string(ncolors);
        // Starting at nt makes the first round add nt squared, the strings of two letters. Four
        // turns with ant:3 give 16 + 64 = 80.
        uint64_t power = nt;
        for (int k = 2; k <= sp.maxlen; k++) {
            if (!mul(power, nt, power) || __builtin_add_overflow(sp.count, power, &sp.count))
                return "--space " + text + ": 2^64 rules or more, too many to number or to draw a sample from";
        }
        return "";
    }
    if (v.substr(0, 8) == "turmite:") {
        sp.ant = false;
        const size_t comma = v.find(',', 8);
        if (comma == std::string_view::npos || !readint(v.substr(8, comma - 8), sp.states) ||
            !readint(v.substr(comma + 1), sp.colors) || sp.states < 1 || sp.states > nstates || sp.colors < 2 ||
            sp.colors > ncolors)
            return "--space turmite:S,C: S states 1..64 and C colours 2..64";
        // per counts the possible entries, total the tables. Two turns with turmite:2,2 give per =
        // 8 and, over four entries, 8^4 = 4096.
        uint64_t per = 0, total = 1;
        if (!mul(nt * static_cast<uint64_t>(sp.states), static_cast<uint64_t>(sp.colors), per))
            return "--space " + text + ": too many rules";
        for (int e = 0; e < sp.states * sp.colors; e++)
            if (!mul(total, per, total))
                return "--space " + text + ": 2^64 rules or more, too many to number or to draw a sample from";
        sp.count = total;
        return "";
    }
    return "--space: expected ant:N or turmite:S,C, got " + text;
}

// index must be below sp.count, which also keeps size from overflowing.
rule ruleat(const space& sp, uint64_t index)
{
    const uint64_t nt = sp.turns.size();
    if (sp.ant) {
        int len = 2;
        uint64_t size = nt * nt;
        // Skips the shorter lengths. With turns NRUL, index 20 passes the 16 pairs and leaves 4
        // among the triples, digits 0, 1, 0: NRN.
        while (index >= size) {
            index -= size;
            size *= nt;
            len++;
        }
        std::string s(static_cast<size_t>(len), 'L');
        for (int i = len - 1; i >= 0; i--) {
            s[static_cast<size_t>(i)] = turnletters[static_cast<size_t>(sp.turns[index % nt])];
            index /= nt;
        }
        return parseant(s).r;
    }
    rule r;
    r.states = sp.states;
    r.colors = sp.colors;
    const uint64_t per = nt * static_cast<uint64_t>(sp.states) * static_cast<uint64_t>(sp.colors);
    // Runs backwards because the last entry is the lowest digit.
    for (int e = sp.states * sp.colors - 1; e >= 0; e--) {
        uint64_t d = index % per;
        index /= per;
        action& a = r.act[e / sp.colors][e % sp.colors];
        // An entry is (write * nt + turn) * states + next, so next comes off first. With two turns
        // and two states, d = 5 gives next 1, the first turn and write 1.
        a.next = static_cast<int16_t>(d % static_cast<uint64_t>(sp.states));
        d /= static_cast<uint64_t>(sp.states);
        a.turn = static_cast<int16_t>(sp.turns[d % nt]);
        a.write = static_cast<int16_t>(d / nt);
    }
    return r;
}

canonical canonicalform(const rule& r, bool mirror, bool renamecolors)
{
    canonical best;
    best.r = r;
    best.how.symbol.resize(static_cast<size_t>(r.colors));
    std::iota(best.how.symbol.begin(), best.how.symbol.end(), 0);
    std::vector<int16_t> bestcode = encode(r);
    // An absolute rule gets no other form: it keeps its own table and the identity symbols.
    if (r.absolute) {
        best.key = keyof(r, bestcode);
        return best;
    }
    // Renamings are tried while there are few; past that only the mirror image.
    auto factorial = [](int k) {
        // The cap keeps the product of two factorials below far from overflow.
        uint64_t f = 1;
        for (int i = 2; i <= k; i++)
            f = std::min<uint64_t>(f * static_cast<uint64_t>(i), 1u << 20);
        return f;
    };
    const bool renamestates = factorial(r.states - 1) <= 120;
    // Colours share the budget with states: 6 states use 120 orders, leaving room for at most 4
    // colours, while unrenamed states allow 7. The limits depend on size alone, so rules of one
    // size are treated alike.
    renamecolors = renamecolors && factorial(r.colors - 1) * (renamestates ? factorial(r.states - 1) : 1) <= 720;
    std::vector<int> sp(static_cast<size_t>(r.states)), cp(static_cast<size_t>(r.colors));
    for (int m = 0; m <= (mirror ? 1 : 0); m++) {
        // Both orders must start sorted for next_permutation to visit them all; it runs from the
        // second element, so 0 stays 0.
        std::iota(sp.begin(), sp.end(), 0);
        do {
            std::iota(cp.begin(), cp.end(), 0);
            do {
                // The form with state s named sp[s] and symbol c named cp[c].
                rule f;
                f.states = r.states;
                f.colors = r.colors;
                for (int s = 0; s < r.states; s++)
                    for (int c = 0; c < r.colors; c++) {
                        const action& a = r.act[s][c];
                        action& b = f.act[sp[static_cast<size_t>(s)]][cp[static_cast<size_t>(c)]];
                        b.write = static_cast<int16_t>(cp[static_cast<size_t>(a.write)]);
                        b.turn = m ? mirroredturn(a.turn) : a.turn;
                        b.next = static_cast<int16_t>(sp[static_cast<size_t>(a.next)]);
                    }
                std::vector<int16_t> code = encode(f);
                // Strictly less, so a tie keeps the earlier form, and a rule already least is
                // reported as neither mirrored nor renamed.
                if (code < bestcode) {
                    bestcode = code;
                    best.r = f;
                    best.how.mirror = m == 1;
                    // Symbol cp[c] of the canonical form is symbol c of the rule.
                    for (int c = 0; c < r.colors; c++)
                        best.how.symbol[static_cast<size_t>(cp[static_cast<size_t>(c)])] = c;
                    best.how.renamed = false;
                    for (int s = 0; s < r.states; s++)
                        best.how.renamed = best.how.renamed || sp[static_cast<size_t>(s)] != s;
                    for (int c = 0; c < r.colors; c++)
                        best.how.renamed = best.how.renamed || cp[static_cast<size_t>(c)] != c;
                }
            } while (renamecolors && std::next_permutation(cp.begin() + 1, cp.end()));
        } while (renamestates && std::next_permutation(sp.begin() + 1, sp.end()));
    }
    best.key = keyof(r, bestcode);
    return best;
}

mirrorline mirrorof(const start& st)
{
    return {st.dir % 2 == 0, st.dir % 2 == 0 ? st.x : st.y};
}

// For v on the screen, mirroring twice gives v back. A line at 10 takes 13 to 7; a line at 0 takes
// 1 to -1, which the added n wraps to n - 1, since the remainder of a negative number is not
// positive.
int mirrored(const mirrorline& line, int v)
{
    const int n = line.column ? scrw : scrh;
    return ((2 * line.at - v) % n + n) % n;
}

int mirroredpixel(const mirrorline& line, int x, int y)
{
    return line.column ? y * scrw + mirrored(line, x) : mirrored(line, y) * scrw + x;
}
