/*
 * Converts turmite tables between short text forms, a fixed-size rule and the machine's own
 * tables. Turmite text becomes triples that remember their offsets, and build checks these and
 * fills the rule; ant strings fill a rule directly. In the other direction a machine's table is
 * closed over the states and colours its rules lead to, numbered from 0, and then printed. That
 * numbering has to come first, since the printed forms hold symbols and rule states, not palette
 * colours. A failed read gives a message and an offset in place of a rule.
 */
#include "notation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace {

// Indexed by the machine's turn, 0 to 3, so the place of a number found here is the turn itself: 8
// stands at index 3, a left turn. build reads it backwards and the printers forwards.
constexpr int peggturn[4] = {1, 2, 4, 8};

// Turn and compass letters in either case, as posts write them: neither notation has
// another use for a lower-case letter. npos for any other character.
size_t letterof(std::string_view letters, char ch)
{
    // The cast through unsigned char is needed because toupper is undefined for negative values
    // other than EOF. Callers use the index returned as a turn or a heading, so the order of the
    // letters matters as much as the set.
    return letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
}

parsed fail(std::string what, size_t at)
{
    // The rule stays at 0 states and 0 colours. ok() goes by the message alone, so an empty one
    // would pass for success.
    parsed p;
    p.error = std::move(what);
    p.at = at;
    return p;
}

// One field of a {write, turn, next} triple as written, with where it stands.
struct field {
    long num = 0;
    std::string dirs;  // compass letters, for an absolute turmite
    bool isdirs = false;
    size_t at = 0;
};
struct triple {
    field write, move, next;
};
using table = std::vector<std::vector<triple>>;

// Checks a table read from the notation or a name and makes the machine's rule.
parsed build(const table& t)
{
    // The first entry decides whether the whole table is absolute. It must exist: the reader's do
    // loops demand one row and one entry, and parsename turns away an empty list before it comes
    // here.
    const bool absolute = t[0][0].move.isdirs;
    // An absolute state takes four machine states, one for each heading, so a quarter as many fit.
    const size_t maxstates = absolute ? nstates / 4 : nstates;
    const size_t states = t.size(), colors = t[0].size();
    if (states > maxstates)
        return fail("a machine holds at most " + std::to_string(maxstates) + (absolute ? " absolute" : "") +
                        " states; this table has " + std::to_string(states),
                    t[maxstates][0].write.at);
    if (colors > ncolors)
        return fail("a machine holds at most 64 colours; this table has " + std::to_string(colors),
                    t[0][ncolors].write.at);
    parsed p;
    p.r.states = static_cast<int>(absolute ? 4 * states : states);
    p.r.colors = static_cast<int>(colors);
    p.r.absolute = absolute;
    // Rows must be equally long before the next loop, which indexes each of them up to colors.
    // Uneven rows can come from the notation; shape cuts its rows to one length.
    for (size_t s = 0; s < states; s++)
        if (t[s].size() != colors)
            return fail("state " + std::to_string(s) + " has " + std::to_string(t[s].size()) +
                            " colours but state 0 has " + std::to_string(colors),
                        t[s][0].write.at);
    for (size_t s = 0; s < states; s++) {
        for (size_t c = 0; c < colors; c++) {
            const triple& e = t[s][c];
            // The readers take digits without a sign, so an upper bound is enough here and for the
            // next state.
            if (e.write.num >= static_cast<long>(colors))
                return fail("colour " + std::to_string(e.write.num) + " is not one of the " +
                                std::to_string(colors) + " colours",
                            e.write.at);
            if (e.next.num >= static_cast<long>(states))
                return fail("state " + std::to_string(e.next.num) + " is not one of the " +
                                std::to_string(states) + " states",
                            e.next.at);
            if (e.move.isdirs != absolute)
                return fail(absolute ? "a turn among compass directions" : "a compass direction among turns",
                            e.move.at);
            if (absolute) {
                if (e.move.dirs.empty())
                    return fail("no direction: the turmite halts, which this machine cannot do", e.move.at);
                if (e.move.dirs.size() > 1)
                    return fail("moves " + e.move.dirs + ": the turmite splits, which one machine cannot do",
                                e.move.at);
                const int d = static_cast<int>(letterof(headingletters, e.move.dirs[0]));
                // The compass direction d becomes a turn relative to each possible arrival heading
                // h. With d = 1, h = 3 and next = 2, the turn is (1 - 3 + 4) % 4 = 2 and the state
                // entered is 4 * 2 + 1 = 9, which records heading 1. Without the + 4, d = 0 and h
                // = 3 would give -3.
                for (int h = 0; h < 4; h++) {
                    action& a = p.r.act[4 * s + h][c];
                    a.write = static_cast<int16_t>(e.write.num);
                    a.turn = static_cast<int16_t>((d - h + 4) % 4);
                    a.next = static_cast<int16_t>(4 * e.next.num + d);
                }
                continue;
            }
            const long m = e.move.num;
            const int* q = std::find(peggturn, peggturn + 4, m);
            // Not a single turn, so the number is sorted by cause: 0 halts, other values below 16
            // are sums, such as 3 = 1 + 2, and the rest mean nothing in this notation.
            if (q == peggturn + 4) {
                if (m == 0)
                    return fail("turn 0 halts the turmite, which this machine cannot do", e.move.at);
                if (m < 16)
                    return fail("turn " + std::to_string(m) +
                                    " is a sum of turns: the turmite splits, which one machine cannot do",
                                e.move.at);
                return fail("turn " + std::to_string(m) + " is not 1, 2, 4 or 8", e.move.at);
            }
            action& a = p.r.act[s][c];
            a.write = static_cast<int16_t>(e.write.num);
            a.turn = static_cast<int16_t>(q - peggturn);
            a.next = static_cast<int16_t>(e.next.num);
        }
    }
    return p;
}

// The notation {{{a,b,c},...},...}, blanks allowed between its parts.
struct reader {
    // t is a view, so the text must outlive the reader. i is the next unread character, and the
    // offsets stored in fields count from the start of t.
    std::string_view t;
    size_t i = 0;
    std::string error;
    size_t at = 0;

    void blanks()
    {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i])))
            i++;
    }
    bool failed(std::string what)
    {
        // The first failure is kept and later ones are ignored. The false result lets a caller
        // write "return failed(...)" or put it at the end of an || chain.
        if (error.empty()) {
            error = std::move(what);
            at = i;
        }
        return false;
    }
    bool expect(char c)
    {
        blanks();
        if (i < t.size() && t[i] == c) {
            i++;
            return true;
        }
        return failed(std::string("expected '") + c + "'");
    }
    bool peek(char c)
    {
        // A missing character is not recorded as an error here, which lets a list end at its last
        // entry. The expect(',') that follows in the loops is what consumes the comma.
        blanks();
        return i < t.size() && t[i] == c;
    }
    bool number(field& f)
    {
        blanks();
        f.at = i;
        size_t n = 0;
        f.num = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            // Six digits give at most 999999, which fits even a 32-bit long. The error then points
            // at the seventh digit.
            if (++n > 6)
                return failed("number too large");
            f.num = f.num * 10 + (t[i++] - '0');
        }
        return n > 0 || failed("expected a number");
    }
    // A turn number, or compass letters, bare or in single or double quotes.
    bool move(field& f)
    {
        blanks();
        f.at = i;
        if (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            return number(f);
        // Set before any letter is read, so quotes with nothing between them still count as a
        // direction.
        f.isdirs = true;
        char quote = 0;
        if (i < t.size() && (t[i] == '\'' || t[i] == '"'))
            quote = t[i++];
        while (i < t.size() && letterof(headingletters, t[i]) != std::string_view::npos)
            f.dirs += t[i++];
        if (quote) {
            if (i >= t.size() || t[i] != quote)
                return failed(std::string("expected a compass letter (N, E, S, W) or ") + quote);
            i++;
        }
        // Bare text must hold at least one letter, but '' passes with empty dirs, and build then
        // reports it as a halt with its place.
        if (!quote && f.dirs.empty())
            return failed("expected a turn (1, 2, 4, 8) or a direction ('N', 'E', 'S', 'W')");
        return true;
    }
    bool entry(triple& e)
    {
        return expect('{') && number(e.write) && expect(',') && move(e.move) && expect(',') && number(e.next) &&
               expect('}');
    }
    bool row(std::vector<triple>& r)
    {
        if (!expect('{'))
            return false;
        do {
            // The entry is appended first and filled in place. The loop body runs before the first
            // test for a comma, so an empty row {} is an error. A failure leaves a half-filled
            // row, which parseturmite drops with its table.
            r.emplace_back();
            if (!entry(r.back()))
                return false;
        } while (peek(',') && expect(','));
        return expect('}');
    }
    bool all(table& tab)
    {
        if (!expect('{'))
            return false;
        do {
            tab.emplace_back();
            if (!row(tab.back()))
                return false;
        } while (peek(',') && expect(','));
        if (!expect('}'))
            return false;
        blanks();
        return i == t.size() || failed("expected the end of the notation");
    }
};

// Of the tables of s states and c colours with s c == t.size(), the one whose
// values fit: names flatten the table and leave its shape out.
bool shape(std::vector<triple>& flat, table& out, std::string& why)
{
    std::vector<std::pair<size_t, size_t>> fits;
    // Tries each divisor of the triple count as the number of states. Turmite_120080 holds {1,2,0}
    // and {0,8,0}: one state of two colours fits, while two states of one colour fail because
    // symbol 1 is not below 1.
    for (size_t s = 1; s <= flat.size(); s++) {
        if (flat.size() % s)
            continue;
        size_t c = flat.size() / s;
        bool ok = std::all_of(flat.begin(), flat.end(), [&](const triple& e) {
            return e.write.num < static_cast<long>(c) && e.next.num < static_cast<long>(s);
        });
        if (ok)
            fits.emplace_back(s, c);
    }
    auto describe = [](std::pair<size_t, size_t> f) {
        return std::to_string(f.first) + (f.first == 1 ? " state" : " states") + " of " + std::to_string(f.second) +
               (f.second == 1 ? " colour" : " colours");
    };
    if (fits.empty()) {
        why = "no table of states and colours fits these values";
        return false;
    }
    // Turmite_020020 is such a case: its values are all below 1 where it matters, so one state of
    // two colours and two states of one colour both fit.
    if (fits.size() > 1) {
        why = "the name fits more than one table (" + describe(fits[0]) + " or " + describe(fits[1]) +
              "); give it in the notation";
        return false;
    }
    auto [s, c] = fits[0];
    // Names list a state's colours together, so state k owns the c triples starting at k * c.
    for (size_t k = 0; k < s; k++)
        out.emplace_back(flat.begin() + static_cast<long>(k * c), flat.begin() + static_cast<long>((k + 1) * c));
    return true;
}

int hexvalue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
}

constexpr std::string_view antprefix = "LangtonsAnt_", relprefix = "Turmite_", absprefix = "AbsoluteTurmite_";

}  // namespace

parsed parseant(std::string_view text)
{
    // Letters are checked before the length, so a wrong letter is reported at its own place even
    // in a text that is too long or too short.
    for (size_t i = 0; i < text.size(); i++)
        if (letterof(turnletters, text[i]) == std::string_view::npos)
            return fail("not a turn: each letter is L, R, N (no turn) or U (U-turn), in either case", i);
    if (text.size() < 2 || text.size() > ncolors)
        return fail("an ant has 2 to 64 letters; this one has " + std::to_string(text.size()),
                    std::min<size_t>(text.size(), ncolors));
    parsed p;
    p.r.states = 1;
    p.r.colors = static_cast<int>(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        action& a = p.r.act[0][i];
        // With four letters, colour 3 becomes (3 + 1) % 4 = 0, closing the cycle. next keeps its
        // default 0, the single state.
        a.write = static_cast<int16_t>((i + 1) % text.size());
        a.turn = static_cast<int16_t>(letterof(turnletters, text[i]));
    }
    return p;
}

parsed parseturmite(std::string_view text)
{
    reader rd{text, 0, {}, 0};
    table t;
    if (!rd.all(t))
        return fail(rd.error, rd.at);
    // The fields carry offsets into this same text, so an error from build needs no shift.
    return build(t);
}

bool isrulename(std::string_view text)
{
    return text.starts_with(antprefix) || text.starts_with(relprefix) || text.starts_with(absprefix);
}

parsed parsename(std::string_view text)
{
    if (text.starts_with(antprefix)) {
        parsed p = parseant(text.substr(antprefix.size()));
        // parseant counted from after the prefix. For LangtonsAnt_LX it reports 1, which becomes
        // 13 in the whole name. The shift happens on success too, where at has no meaning.
        p.at += antprefix.size();
        return p;
    }
    const bool absolute = text.starts_with(absprefix);
    if (!absolute && !text.starts_with(relprefix))
        return fail("not a rule name: LangtonsAnt_, Turmite_ or AbsoluteTurmite_", 0);
    // Turmite_: one hex digit a value. AbsoluteTurmite_: a decimal digit, compass
    // letters, a decimal digit. Longer numbers cannot be told apart in a name.
    std::vector<triple> flat;
    size_t i = (absolute ? absprefix : relprefix).size();
    auto digit = [&](field& f) {
        // Moves i forward only on success, so after a failure i still points at the character to
        // report. The end of the text counts as a failure as well.
        f.at = i;
        f.num = i < text.size() ? (absolute ? (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : -1)
                                            : hexvalue(text[i]))
                                : -1;
        if (f.num < 0)
            return false;
        i++;
        return true;
    };
    const char* what = absolute ? "expected a digit" : "expected a hex digit";
    while (i < text.size()) {
        triple e;
        if (!digit(e.write))
            return fail(what, i);
        if (absolute) {
            e.move.at = i;
            e.move.isdirs = true;
            // Takes as many letters as there are, even none. build refuses none as a halt and
            // several as a split, so both get a message about the turmite, not the spelling.
            while (i < text.size() && letterof(headingletters, text[i]) != std::string_view::npos)
                e.move.dirs += text[i++];
        } else if (!digit(e.move)) {
            return fail(what, i);
        }
        if (!digit(e.next))
            return fail(i < text.size() ? what : "the name ends inside a {write, turn, next} triple", i);
        flat.push_back(e);
    }
    table t;
    std::string why;
    if (flat.empty())
        return fail("the name holds no table", i);
    if (!shape(flat, t, why))
        return fail(why, 0);
    return build(t);
}

parsed parserule(std::string_view kind, std::string_view text)
{
    // The name prefixes contain an underscore, which neither notation accepts, so trying names
    // first cannot take away a valid ant or table. Any kind other than "ant" is read as a turmite.
    if (isrulename(text))
        return parsename(text);
    return kind == "ant" ? parseant(text) : parseturmite(text);
}

std::vector<int> defaultcolors()
{
    // White, the bright hues with the primaries first, the light EGA colours, the
    // pastels, the dark EGA colours, then the greys, brightest first.
    std::vector<int> c{0, 15, 44, 40, 36, 52, 48, 32, 42, 38, 50, 34, 46, 54,
                       41, 43, 37, 39, 45, 47, 49, 51, 53, 55, 33, 35};
    // With the 26 above and the 16 greys below, these 22 make each of 0..63 appear once, so a rule
    // with the full 64 colours still gets distinct ones.
    for (int v : {9, 10, 11, 12, 13, 14, 56, 57, 58, 59, 60, 61, 62, 63, 1, 2, 3, 4, 5, 6, 7, 8})
        c.push_back(v);
    for (int v = 31; v >= 16; v--)
        c.push_back(v);
    return c;
}

std::string programtext(const rule& r, const start& st, const std::vector<int>& colors, const std::string& picture,
                        const std::string& source)
{
    std::string t = "position " + std::to_string(st.x) + " " + std::to_string(st.y) + "\n";
    // An absolute turmite starts in its state 0 as if it had arrived with heading dir, which is
    // machine state 4 * 0 + dir.
    t += "state " + std::to_string(r.absolute ? st.dir : 0) + "\n";
    t += std::string("direction ") + headingnames[st.dir] + "\n";
    t += "table\n";
    for (int s = 0; s < r.states; s++)
        for (int c = 0; c < r.colors; c++) {
            const action& a = r.act[s][c];
            // A state word must begin with 0..6, so 7, 8 and 9 take a leading zero.
            std::string sw = s >= 7 && s <= 9 ? "0" : "";
            sw += std::to_string(s);
            // The columns are state, colour read, next state, colour written, turn. This differs
            // from the {write, turn, next} order of the notation, and both colours go through the
            // palette list.
            t += "  " + sw + " " + std::to_string(colors[c]) + " " + std::to_string(a.next) + " " +
                 std::to_string(colors[a.write]) + " " + std::to_string(a.turn) + "\n";
        }
    t += "endtable\n";
    t += picture;
    t += "end\n\n" + source + "\n";
    return t;
}

void setrule(const rule& r, const start& st, const std::vector<int>& colors, machine& m)
{
    m.x = st.x;
    m.y = st.y;
    m.dir = st.dir;
    // The same start state as programtext writes; the two must change together.
    m.state = r.absolute ? st.dir : 0;
    // Entries outside the rule's states and the listed colours are left alone, so rows of a larger
    // rule set earlier would remain in m.
    for (int s = 0; s < r.states; s++)
        for (int c = 0; c < r.colors; c++) {
            const action& a = r.act[s][c];
            m.nextstate[s][colors[c]] = a.next;
            m.output[s][colors[c]] = static_cast<int16_t>(colors[a.write]);
            m.turn[s][colors[c]] = a.turn;
        }
}

namespace {

void addnew(std::vector<int>& v, int x)
{
    // Keeps the order of first appearance, on which the numbering by order of meeting rests.
    if (std::find(v.begin(), v.end(), x) == v.end())
        v.push_back(x);
}

struct entry {
    int write, turn, next;
};

// The rule the step uses: the all-0 rule outside the tables.
entry lookup(const machine& m, int s, int c)
{
    // States and colours beyond the tables can turn up, since a stored output may be up to 255
    // after the mask. They write 0 and enter state 0, so closing over them adds at most those two.
    if (s < 0 || s >= nstates || c < 0 || c >= ncolors)
        return {0, 0, 0};
    return {m.output[s][c] & 0xff, foldrem(m.turn[s][c], 4), m.nextstate[s][c]};
}

bool identity(std::vector<int> v)
{
    // Works on a sorted copy, so order does not count: {2,0,1} passes and {0,2} does not.
    std::sort(v.begin(), v.end());
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] != static_cast<int>(i))
            return false;
    return true;
}

// Adds to st and co what their rules write and enter, until nothing more comes.
void closeover(const machine& m, std::vector<int>& st, std::vector<int>& co)
{
    // Both lists only grow, so an unchanged sum means a pass that added nothing. Loops go by index
    // because addnew may reallocate the vectors. Once a list passes its limit the inner work stops
    // and the next pass ends the loop; callers must check the sizes.
    for (size_t before = 0; before != st.size() * 1000 + co.size();) {
        before = st.size() * 1000 + co.size();
        for (size_t i = 0; i < st.size() && st.size() <= nstates && co.size() <= ncolors; i++)
            for (size_t j = 0; j < co.size() && co.size() <= ncolors; j++) {
                entry e = lookup(m, st[i], co[j]);
                addnew(co, e.write);
                addnew(st, e.next);
            }
    }
}

int16_t indexin(const std::vector<int>& v, int x)
{
    // An absent x would give v.size(), a number outside the rule. Closing the lists first is what
    // rules that out.
    return static_cast<int16_t>(std::find(v.begin(), v.end(), x) - v.begin());
}

// k's rule from m's table, with k's states and colours in their order.
void numberby(const machine& m, numbered& k)
{
    // Needs lists that are closed under m's rules and within nstates and ncolors, because act has
    // a fixed size.
    k.r.states = static_cast<int>(k.states.size());
    k.r.colors = static_cast<int>(k.colors.size());
    for (size_t i = 0; i < k.states.size(); i++)
        for (size_t j = 0; j < k.colors.size(); j++) {
            entry e = lookup(m, k.states[i], k.colors[j]);
            k.r.act[i][j] = {indexin(k.colors, e.write), static_cast<int16_t>(e.turn), indexin(k.states, e.next)};
        }
    k.startstate = indexin(k.states, m.state);
}

}  // namespace

numbered contentrule(const machine& m)
{
    numbered n;
    std::vector<int> st, co{0};
    // A state or colour has a rule of its own if any stored value is nonzero; an all-zero entry
    // acts the same as none.
    for (int s = 0; s < nstates; s++)
        for (int c = 0; c < ncolors; c++)
            if (m.output[s][c] || m.turn[s][c] || m.nextstate[s][c]) {
                addnew(st, s);
                addnew(co, c);
            }
    if (st.empty())
        st = {0};
    closeover(m, st, co);
    // A machine in a state that nothing names (only ever at its start) keeps it.
    addnew(st, m.state);
    closeover(m, st, co);
    // Too large for act, so n goes back with empty lists and a rule of 0 states.
    if (st.size() > nstates || co.size() > ncolors)
        return n;
    std::sort(st.begin(), st.end());
    std::sort(co.begin(), co.end());
    // The order of meeting: from the lowest state on colour 0, then the rules not met,
    // as tablerule takes them (so the two agree for a machine that starts in its
    // lowest state), then the machine's own state if nothing names it.
    auto met = std::make_unique<numbered>();
    // met gathers the same members as st and co, only in another order, so the limits checked
    // above hold for it too.
    met->states = {st[0]};
    met->colors = {0};
    closeover(m, met->states, met->colors);
    for (int s = 0; s < nstates; s++)
        for (int c = 0; c < ncolors; c++)
            if (m.output[s][c] || m.turn[s][c] || m.nextstate[s][c]) {
                addnew(met->states, s);
                addnew(met->colors, c);
            }
    closeover(m, met->states, met->colors);
    addnew(met->states, m.state);
    closeover(m, met->states, met->colors);
    numberby(m, *met);
    met->renumbered = true;
    // st and co are sorted here, so when they are 0..n-1 each number stays itself. States and
    // colours are decided separately.
    n.states = identity(st) ? st : met->states;
    n.colors = identity(co) ? co : met->colors;
    n.renumbered = n.states != st || n.colors != co;
    numberby(m, n);
    std::string why;
    // If colour 0 becomes 2, 2 becomes 1 and 1 becomes 0, the kept numbers show no ant, as 0 does
    // not become 1. In order of meeting, 0, 2, 1, each becomes the next, so that numbering wins.
    if (antstring(n.r, &why).empty() && !antstring(met->r, &why).empty())
        n = *met;
    return n;
}

numbered tablerule(const machine& m)
{
    numbered n;
    // References into n, so growing these lists fills the result, and the later assignment to n
    // replaces them too.
    std::vector<int>& st = n.states;
    std::vector<int>& co = n.colors;
    // The machine's own state comes first and so becomes rule state 0; colour 0 likewise becomes
    // symbol 0.
    st = {m.state};
    co = {0};
    closeover(m, st, co);
    for (int s = 0; s < nstates; s++)
        for (int c = 0; c < ncolors; c++)
            if (m.output[s][c] || m.turn[s][c] || m.nextstate[s][c]) {
                addnew(st, s);
                addnew(co, c);
            }
    closeover(m, st, co);
    if (st.size() > nstates || co.size() > ncolors)
        return n;  // more than a rule holds: r stays empty
    numberby(m, n);
    n.renumbered = true;
    // Numbers 0..n-1 are kept as they are, unless only the order of meeting makes the
    // machine an ant (an ant of 64 colours uses all of 0..63, in its own order).
    if (m.state == 0 && identity(st) && identity(co)) {
        auto kept = std::make_unique<numbered>();
        kept->states = st;
        kept->colors = co;
        std::sort(kept->states.begin(), kept->states.end());
        std::sort(kept->colors.begin(), kept->colors.end());
        numberby(m, *kept);
        std::string why;
        // The sorted numbering is refused in one case: the order of meeting gives an ant and the
        // sorted one does not.
        if (antstring(n.r, &why).empty() || !antstring(kept->r, &why).empty())
            n = *kept;
    }
    return n;
}

int symbolof(const numbered& n, int c)
{
    auto it = std::find(n.colors.begin(), n.colors.end(), c);
    return it == n.colors.end() ? -1 : static_cast<int>(it - n.colors.begin());
}

std::string pegg(const rule& r)
{
    // The table is written as relative turns even for an absolute rule, whose 4 S states are then
    // listed one by one. A rule of 0 states gives {}, which parseturmite does not accept.
    std::string t = "{";
    for (int s = 0; s < r.states; s++) {
        t += s ? ",{" : "{";
        for (int c = 0; c < r.colors; c++) {
            const action& a = r.act[s][c];
            t += (c ? ",{" : "{") + std::to_string(a.write) + "," + std::to_string(peggturn[a.turn & 3]) + "," +
                 std::to_string(a.next) + "}";
        }
        t += "}";
    }
    return t + "}";
}

std::string antstring(const rule& r, std::string* why)
{
    // why must not be null. It is written on failure and left as it was on success; a successful
    // string has at least two letters, so "" is unambiguous.
    if (r.states != 1) {
        *why = "it has " + std::to_string(r.states) + " states";
        return "";
    }
    if (r.colors < 2) {
        *why = "it has one colour";
        return "";
    }
    std::string s;
    for (int c = 0; c < r.colors; c++) {
        const action& a = r.act[0][c];
        if (a.write != (c + 1) % r.colors) {
            *why = "colour " + std::to_string(c) + " becomes " + std::to_string(a.write) + ", not " +
                   std::to_string((c + 1) % r.colors);
            return "";
        }
        s += turnletters[a.turn & 3];
    }
    return s;
}

std::string gollyname(const rule& r, std::string* why)
{
    // A failed ant attempt leaves its reason in *why even when a Turmite_ name follows, so callers
    // must go by the returned string.
    std::string ant = antstring(r, why);
    if (!ant.empty())
        return std::string(antprefix) + ant;
    static const char hex[] = "0123456789abcdef";
    std::string name(relprefix);
    for (int s = 0; s < r.states; s++)
        for (int c = 0; c < r.colors; c++) {
            const action& a = r.act[s][c];
            if (a.write > 15 || a.next > 15) {
                *why = "a colour or state above 15 does not fit the name's one hex digit a value";
                return "";
            }
            name += hex[a.write];
            name += hex[peggturn[a.turn & 3]];
            name += hex[a.next];
        }
    // The name gives the table's shape only by its length, which may fit another
    // shape as well: then it is no name for this table.
    if (parsename(name).error.find("more than one table") != std::string::npos) {
        *why = "its name would fit more than one table";
        return "";
    }
    return name;
}

// The picture commands of a program file (pixel, block, line, whole), read word by
// word as the loader reads it, up to its end.
std::string picturecommands(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == '\r')
            continue;
        // Character 26 is the old DOS end-of-file mark; a word begun before it is still kept.
        if (c == '\x1a')
            break;
        if (c == ' ' || (c >= '\t' && c <= '\f')) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    std::string out;
    // Commands that are not copied must have their arguments stepped over, so that these are not
    // taken for commands. "table 0 15 1 0 1 endtable pixel 10 20 15 end" gives just "pixel 10 20
    // 15". Words of other kinds are passed over singly.
    for (size_t i = 0; i < words.size() && words[i] != "end";) {
        const std::string& w = words[i++];
        size_t args = w == "pixel" ? 3 : w == "block" || w == "line" ? 5 : 0;
        if (w == "position")
            i += 2;
        else if (w == "state" || w == "direction")
            i += 1;
        else if (w == "table")
            while (i < words.size() && words[i++] != "endtable") {
            }
        if (args) {
            out += w;
            // A command cut off by the end of the text is copied with the arguments it has.
            for (size_t k = 0; k < args && i < words.size(); k++)
                out += " " + words[i++];
            out += "\n";
        }
    }
    return out;
}

// X,Y,HEADING: the column, the row and north, east, south or west (or N, E, S, W).
bool parsestart(const std::string& v, start& st)
{
    // b stays npos when either comma is missing, so one test covers both.
    size_t a = v.find(','), b = a == std::string::npos ? a : v.find(',', a + 1);
    if (b == std::string::npos)
        return false;
    int x = -1, y = -1;
    auto num = [](std::string_view s, int& n, int limit) {
        // The whole field must be digits: from_chars skips no blanks and takes no plus sign, and
        // stopping before the end of the field is a failure.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        return ec == std::errc() && end == s.data() + s.size() && n >= 0 && n < limit;
    };
    if (!num(std::string_view(v).substr(0, a), x, scrw) || !num(std::string_view(v).substr(a + 1, b - a - 1), y, scrh))
        return false;
    // Everything after the second comma must match exactly, case included, so a fourth field fails
    // here. st is written only on a match and otherwise keeps its values.
    std::string h = v.substr(b + 1);
    for (int d = 0; d < 4; d++)
        if (h == headingnames[d] || h == std::string(1, headingletters[static_cast<size_t>(d)])) {
            st = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(d)};
            return true;
        }
    return false;
}
