/*
 * Picks lines of a sweep's JSON output by a small expression language. flatten turns one line into
 * a list of dotted paths with their values, and parsefilter turns an expression into a tree of
 * nodes; matches then evaluates the tree against a flattened line. The nodes sit in one array and
 * refer to each other by index, with a negative index for no node, which lets both join two
 * filters by copying and shifting. A filter whose root is negative lets every line through. One
 * parsed filter can serve many lines, but each line must be flattened before it is matched.
 */
#include "filter.h"

#include <cctype>
#include <cstdlib>

#include "core/texts.h"

namespace {

// A reader of the JSON a sweep writes: objects, arrays, strings, numbers, true,
// false and null.
struct jreader {
    // The reader holds references to the text and to the result, so both must outlive it. i is the
    // next unread character; after a false return it may stand anywhere, and the whole read is
    // given up.
    const std::string& s;
    size_t i = 0;
    flatline& out;

    void space()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            i++;
    }
    // Takes w if the text goes on with it, and otherwise leaves i alone. Near the end compare sees
    // a shorter piece, which is unequal, so no length check is needed.
    bool word(const char* w)
    {
        const std::string_view v(w);
        if (s.compare(i, v.size(), v) != 0)
            return false;
        i += v.size();
        return true;
    }
    // Appends to the string given without clearing it, so callers pass an empty one. The closing
    // quote is taken as well.
    bool string(std::string& to)
    {
        if (i >= s.size() || s[i] != '"')
            return false;
        for (i++; i < s.size() && s[i] != '"'; i++) {
            if (s[i] != '\\') {
                to += s[i];
                continue;
            }
            if (++i >= s.size())
                return false;
            const char c = s[i];
            if (c == 'u') {
                // i stands on the u, so the four digits are at i + 1 to i + 4 and the last of them
                // must still lie inside the text.
                if (i + 4 >= s.size())
                    return false;
                const unsigned code = static_cast<unsigned>(std::strtoul(s.substr(i + 1, 4).c_str(), nullptr, 16));
                // Stops on the last digit; the loop's own i++ then steps past it.
                i += 4;
                // As UTF-8; a filter compares strings byte for byte.
                if (code < 0x80) {
                    to += static_cast<char>(code);
                } else if (code < 0x800) {
                    to += static_cast<char>(0xc0 | code >> 6);
                    to += static_cast<char>(0x80 | (code & 0x3f));
                } else {
                    // Four hex digits reach 0xffff at most, so three bytes are enough here.
                    to += static_cast<char>(0xe0 | code >> 12);
                    to += static_cast<char>(0x80 | (code >> 6 & 0x3f));
                    to += static_cast<char>(0x80 | (code & 0x3f));
                }
            } else {
                // Any escaped character without a meaning of its own stands for itself, which
                // covers the quote, the backslash and the slash.
                to += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
            }
        }
        if (i >= s.size())
            return false;
        i++;
        return true;
    }
    // Reads one value and records it under path, then its children under path.name or path.index.
    // {"bbox":[3,7]} gives bbox as an array, bbox.0 = 3 and bbox.1 = 7. The outermost object has
    // an empty path and is not recorded, so its members' paths have no leading dot.
    bool value(const std::string& path, int depth)
    {
        space();
        // The depth limit bounds the recursion, so a deeply nested line fails instead of using up
        // the stack.
        if (i >= s.size() || depth > 16)
            return false;
        jvalue v;
        // The value's place is remembered as an index because reading the children appends to the
        // same list. Reserving it first puts a parent ahead of its children.
        const size_t at = out.members.size();
        if (!path.empty())
            out.members.emplace_back(path, v);
        const std::string prefix = path.empty() ? "" : path + ".";
        auto set = [&](const jvalue& x) {
            if (!path.empty())
                out.members[at].second = x;
        };
        if (s[i] == '{' || s[i] == '[') {
            const bool obj = s[i] == '{';
            v.k = obj ? jvalue::object : jvalue::array;
            set(v);
            i++;
            space();
            const char close = obj ? '}' : ']';
            if (i < s.size() && s[i] == close) {
                i++;
                return true;
            }
            // k numbers the elements of an array; for an object the key replaces it. A comma must
            // be followed by another element, so a trailing comma fails on the next turn.
            for (int k = 0;; k++) {
                space();
                std::string name = std::to_string(k);
                if (obj) {
                    name.clear();
                    if (!string(name))
                        return false;
                    space();
                    if (i >= s.size() || s[i++] != ':')
                        return false;
                }
                if (!value(prefix + name, depth + 1))
                    return false;
                space();
                if (i < s.size() && s[i] == ',') {
                    i++;
                    continue;
                }
                if (i < s.size() && s[i] == close) {
                    i++;
                    return true;
                }
                return false;
            }
        }
        if (s[i] == '"') {
            v.k = jvalue::string;
            if (!string(v.str))
                return false;
        } else if (word("null")) {
            v.k = jvalue::null;
        } else if (word("true") || word("false")) {
            v.k = jvalue::boolean;
            // word has already moved i past the match, so the last two letters tell them apart:
            // true ends in ue, false in se.
            v.num = s[i - 1] == 'e' && s[i - 2] == 'u';
        } else {
            char* end = nullptr;
            v.k = jvalue::number;
            v.num = std::strtold(s.c_str() + i, &end);
            // Nothing converted means that no value starts here, as with a stray bracket or an
            // unknown word.
            if (end == s.c_str() + i)
                return false;
            i = static_cast<size_t>(end - s.c_str());
        }
        set(v);
        return true;
    }
};

// The members a line can have: a filter that names another is refused, as a typing
// slip would otherwise select nothing.
bool knownmember(const std::string& p)
{
    static const char* const names[] = {
        "n", "index", "file", "rule", "ant", "canonical", "as", "outcome", "mu", "lambda", "steps", "wrap",
        "highway", "highway.start", "highway.period", "highway.dx", "highway.dy", "highway.rotation", "highway.id",
        "touched", "bbox", "colors", "class", "counted", "visits", "returns", "symmetric", "sweep", "of", "seconds",
        "version", "error", "input", "soups", "soups.runs", "soups.cycle", "soups.running", "soups.highway", "world"};
    for (const char* n : names)
        if (p == n)
            return true;
    // True for head followed by digits alone: bbox.0 and colors.12 pass, while bbox. and bbox.x do
    // not.
    auto digitsafter = [&](const std::string& head) {
        return p.size() > head.size() && p.compare(0, head.size(), head) == 0 &&
               p.find_first_not_of("0123456789", head.size()) == std::string::npos;
    };
    return digitsafter("bbox.") || digitsafter("colors.");
}

// Recursive descent with one method per level: anyof splits at or, allof at and or a comma, and
// primary reads a single test, a not or a bracketed filter. So "a or b and c" groups as a or (b
// and c). These three return the index of a node in f.nodes, or -1 once fail has recorded the
// reason. Children are added before their parent.
struct parser {
    const std::string& s;
    filter& f;
    size_t i = 0;
    std::string err;

    // Keeps only the first error, the one nearest the cause. Positions count from 1 in the
    // message. The false it returns lets a caller fail in one statement.
    bool fail(size_t at, const std::string& what)
    {
        if (err.empty())
            err = "at " + std::to_string(at + 1) + ": " + what;
        return false;
    }
    void space()
    {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            i++;
    }
    // Digits and dots belong to a name, so highway.period and bbox.0 are read as one word. The
    // cast is needed because isalnum is undefined for negative char values.
    static bool namechar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
    // The next word of letters, digits, _ and ., without taking it.
    std::string peekword()
    {
        space();
        size_t j = i;
        while (j < s.size() && namechar(s[j]))
            j++;
        return s.substr(i, j - i);
    }
    // Compares the whole word, so a name that merely begins with "or" is not cut in two. peekword
    // has already moved i past the white space, which is why adding the length of w lands just
    // behind it.
    bool keyword(const char* w)
    {
        if (peekword() != w)
            return false;
        i += std::string_view(w).size();
        return true;
    }
    int add(filter::node n)
    {
        f.nodes.push_back(std::move(n));
        return static_cast<int>(f.nodes.size()) - 1;
    }
    int join(filter::node::kind k, int a, int b)
    {
        filter::node n;
        n.k = k;
        n.a = a;
        n.b = b;
        return add(n);
    }
    bool operand(filter::operand& o)
    {
        space();
        const size_t at = i;
        if (i >= s.size())
            return fail(at, "the filter ends where a member, a number or a string should be");
        if (s[i] == '"' || s[i] == '\'') {
            const char q = s[i];
            // Strings have no escapes here: a quote of one kind is written inside quotes of the
            // other kind.
            const size_t end = s.find(q, i + 1);
            if (end == std::string::npos)
                return fail(at, "a string without its closing quote");
            o.k = filter::operand::string;
            o.text = s.substr(i + 1, end - i - 1);
            i = end + 1;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '+') {
            char* end = nullptr;
            o.k = filter::operand::number;
            o.num = std::strtold(s.c_str() + i, &end);
            // A number must not run into a name, so 12abc is refused rather than read as 12 with a
            // rest. A lone sign converts nothing and fails too.
            if (end == s.c_str() + i || (end < s.c_str() + s.size() && namechar(*end)))
                return fail(at, "not a number");
            i = static_cast<size_t>(end - s.c_str());
            return true;
        }
        const std::string w = peekword();
        if (w.empty())
            return fail(at, "expected a member, a number or a string, got '" + echoword(s.substr(i, 1)) + "'");
        if (!knownmember(w))
            return fail(at, "'" + w + "' is no member of a line");
        o.k = filter::operand::member;
        o.text = w;
        i += w.size();
        return true;
    }
    int primary()
    {
        space();
        const size_t at = i;
        // not applies to one primary, and a comparison is part of that: "not steps > 5 and wrap"
        // means (not (steps > 5)) and wrap.
        if (keyword("not")) {
            const int a = primary();
            return a < 0 ? -1 : join(filter::node::notof, a, -1);
        }
        if (i < s.size() && s[i] == '(') {
            i++;
            const int a = anyof();
            space();
            if (a < 0)
                return -1;
            if (i >= s.size() || s[i] != ')')
                return fail(i, "expected ')' to close the '(' at " + std::to_string(at + 1)), -1;
            i++;
            return a;
        }
        const std::string w = peekword();
        filter::node n;
        // Shorthands, tested before operand because they are not member names: cycle becomes
        // outcome == "cycle", and running likewise. highway and wrap need no case here, being
        // members that are tested for truth below.
        if (w == "all" || w == "cycle" || w == "running") {
            i += w.size();
            if (w == "all")
                return add(n);
            n.k = filter::node::compare;
            n.left = {filter::operand::member, "outcome", 0};
            n.right = {filter::operand::string, w, 0};
            n.op = "==";
            return add(n);
        }
        if (w == "and" || w == "or")
            return fail(at, "'" + w + "' where a member, a number or a string should be"), -1;
        if (!operand(n.left))
            return -1;
        space();
        // The two-character operators come first; otherwise <= would match as < and leave the =
        // behind. A single = is stored as ==, so evaluation knows one spelling.
        static const char* const ops[] = {"<=", ">=", "==", "!=", "<", ">", "="};
        for (const char* op : ops)
            if (s.compare(i, std::string_view(op).size(), op) == 0) {
                n.op = op == std::string("=") ? "==" : op;
                i += std::string_view(op).size();
                break;
            }
        if (n.op.empty()) {
            if (n.left.k != filter::operand::member)
                return fail(at, "a number or string alone is no test; compare it with a member"), -1;
            n.k = filter::node::truth;
            return add(n);
        }
        if (!operand(n.right))
            return -1;
        n.k = filter::node::compare;
        return add(n);
    }
    int allof()
    {
        int a = primary();
        // Groups to the left: "a, b and c" becomes (a and b) and c. A failed first primary skips
        // the loop and its -1 is passed on.
        while (a >= 0) {
            space();
            if (i < s.size() && s[i] == ',')
                i++;
            else if (!keyword("and"))
                break;
            const int b = primary();
            if (b < 0)
                return -1;
            a = join(filter::node::andof, a, b);
        }
        return a;
    }
    int anyof()
    {
        int a = allof();
        while (a >= 0 && keyword("or")) {
            const int b = allof();
            if (b < 0)
                return -1;
            a = join(filter::node::orof, a, b);
        }
        return a;
    }
};

// Truth of a member named alone: missing, null, false, 0 and the empty string do not hold. An
// object or array holds even when empty, so a highway that is an object counts and one that is
// null does not.
bool holds(const jvalue* v)
{
    if (!v)
        return false;
    switch (v->k) {
    case jvalue::null: return false;
    case jvalue::boolean:
    case jvalue::number: return v->num != 0;
    case jvalue::string: return !v->str.empty();
    default: return true;
    }
}

// c is the sign of a three-way comparison, negative when the left side is smaller. The last branch
// serves !=, the one operator left.
bool compared(const std::string& op, int c)
{
    return op == "<" ? c < 0 : op == "<=" ? c <= 0 : op == ">" ? c > 0 : op == ">=" ? c >= 0 : op == "==" ? c == 0 : c != 0;
}

bool eval(const filter& f, int at, const flatline& l)
{
    const filter::node& n = f.nodes[static_cast<size_t>(at)];
    switch (n.k) {
    case filter::node::all: return true;
    case filter::node::truth: return holds(l.find(n.left.text));
    case filter::node::notof: return !eval(f, n.a, l);
    case filter::node::andof: return eval(f, n.a, l) && eval(f, n.b, l);
    case filter::node::orof: return eval(f, n.a, l) || eval(f, n.b, l);
    case filter::node::compare: break;
    }
    // Each side as a value: a member's, or the number or string given.
    jvalue sides[2];
    const filter::operand* ops[2] = {&n.left, &n.right};
    for (int k = 0; k < 2; k++) {
        const filter::operand& o = *ops[k];
        if (o.k == filter::operand::member) {
            const jvalue* v = l.find(o.text);
            // A missing or null member fails every comparison, != included. On a line without mu,
            // "mu != 5" is false, whereas "not mu = 5" is true.
            if (!v || v->k == jvalue::null)
                return false;
            sides[k] = *v;
        } else {
            sides[k].k = o.k == filter::operand::number ? jvalue::number : jvalue::string;
            sides[k].num = o.num;
            sides[k].str = o.text;
        }
    }
    // Booleans compare as numbers, so a true member equals 1 and a false one 0.
    const bool num0 = sides[0].k == jvalue::number || sides[0].k == jvalue::boolean;
    const bool num1 = sides[1].k == jvalue::number || sides[1].k == jvalue::boolean;
    if (num0 && num1)
        return compared(n.op, sides[0].num < sides[1].num ? -1 : sides[0].num > sides[1].num ? 1 : 0);
    // Byte order, not numeric order: the string "10" comes before "9".
    if (sides[0].k == jvalue::string && sides[1].k == jvalue::string)
        return compared(n.op, sides[0].str.compare(sides[1].str));
    // Objects and arrays end up here too, whatever stands on the other side.
    return n.op == "!=";  // unlike kinds are never equal
}

}  // namespace

// With a repeated key the first one wins. The pointer leads into members, so it must not be used
// after the line is flattened anew.
const jvalue* flatline::find(const std::string& path) const
{
    for (const auto& [p, v] : members)
        if (p == path)
            return &v;
    return nullptr;
}

// Succeeds only if the line is one object with nothing but white space after it. The list is
// cleared first, so one flatline can be reused; after a failure it may hold part of the line.
bool flatten(const std::string& line, flatline& out)
{
    out.members.clear();
    jreader r{line, 0, out};
    r.space();
    if (r.i >= line.size() || line[r.i] != '{' || !r.value("", 0))
        return false;
    r.space();
    return r.i == line.size();
}

std::string parsefilter(const std::string& text, filter& f)
{
    // Starts from a fresh filter, so nodes of an earlier parse cannot remain. The root is set only
    // on success.
    f = filter{};
    parser p{text, f, 0, ""};
    p.space();
    if (p.i == text.size())
        return "an empty filter; 'all' takes every rule";
    const int root = p.anyof();
    p.space();
    // anyof stops at the first thing it cannot join: "wrap highway" reads wrap, and the rest is
    // reported at 6. After a failed parse the first error already says more.
    if (root >= 0 && p.i < text.size())
        p.fail(p.i, "expected 'and', 'or' or the end, got '" + echoword(text.substr(p.i)) + "'");
    if (!p.err.empty())
        return p.err;
    f.root = root;
    return "";
}

std::string filtererror(const std::string& text, const std::string& err)
{
    return "a filter is cycle, running, highway, wrap, all or comparisons of a line's members joined by and, or "
           "(see FILTERS in the manual); '" +
           echoword(text) + "' " + err;
}

bool matches(const filter& f, const flatline& l)
{
    return f.root < 0 || eval(f, f.root, l);
}

// A filter that accepts what both accept. One without a root restricts nothing, so the other is
// returned as it is.
filter both(const filter& f, const filter& g)
{
    if (f.root < 0)
        return g;
    if (g.root < 0)
        return f;
    filter h = f;
    // g's nodes land behind f's, so their child indexes move by f's node count, while negative
    // ones still mean no child. With 3 nodes in f and 1 in g, g's node becomes 3 and the joining
    // node 4.
    const int shift = static_cast<int>(h.nodes.size());
    for (filter::node n : g.nodes) {
        if (n.a >= 0)
            n.a += shift;
        if (n.b >= 0)
            n.b += shift;
        h.nodes.push_back(n);
    }
    filter::node n;
    n.k = filter::node::andof;
    n.a = f.root;
    n.b = g.root + shift;
    h.nodes.push_back(n);
    h.root = static_cast<int>(h.nodes.size()) - 1;
    return h;
}
