// filter: which rules a sweep's outputs take, in one small language over the members
// of a rule's JSON line, for --where, --keep and --sheet-of alike:
//
//   highway.period>2 and highway.start>1000
//   (class=="walker" or lambda<=4) and not wrap
//   cycle,wrap
//
// A comparison (<, <=, >, >=, ==, !=; = is ==) sets a member, a number or a quoted
// string against another; one with a member that is missing or null is false. A
// member alone holds when it is there and not null, false, 0 or "". The words cycle
// and running are the outcome's, all always holds. and (or a comma) binds closer
// than or; not and parentheses as usual. A member inside another is named with dots:
// highway.start, colors.15, bbox.0.
#pragma once
#include <string>
#include <utility>
#include <vector>

// A member of a line, its objects and arrays flattened: "highway.start", "bbox.2".
struct jvalue {
    enum kind { null, boolean, number, string, object, array } k = null;
    long double num = 0;  // a number, or a boolean as 0 or 1
    std::string str;
};

struct flatline {
    std::vector<std::pair<std::string, jvalue>> members;  // in the line's order, an object before its members
    const jvalue* find(const std::string& path) const;
};

// The line's members, or false when it is not a JSON object.
bool flatten(const std::string& line, flatline& out);

struct filter {
    struct operand {
        enum kind { member, number, string } k = number;
        std::string text;  // the member's path or the string
        long double num = 0;
    };
    struct node {
        enum kind { all, truth, compare, notof, andof, orof } k = all;
        int a = -1, b = -1;  // the nodes joined
        operand left, right;
        std::string op;
    };
    std::vector<node> nodes;
    int root = -1;  // -1: no filter, every line matches
};

// text as a filter into f: "" or what is wrong and where ("at 12: ...").
std::string parsefilter(const std::string& text, filter& f);
// parsefilter's err told with the filter it is in and what a filter is.
std::string filtererror(const std::string& text, const std::string& err);
bool matches(const filter& f, const flatline& l);
// f and g both.
filter both(const filter& f, const filter& g);
