/*
 * Turns a rule typed on the command line into program text. The rule is parsed first, because its
 * colour count decides how many entries the colour list must have; the start and the colours are
 * checked after it. The first failure sets why and returns false, with text untouched.
 */
#include "rulearg.h"

#include <charconv>
#include <vector>

#include "../../src/core/texts.h"
#include "../../src/rules/notation.h"

namespace {

// The parser's reason, the rule and a caret under the place.
std::string badrule(const std::string& kind, const std::string& rule, const parsed& p)
{
    // p.at counts from 0: 3 is reported as character 4 and puts three spaces, after the indent,
    // before the caret.
    return "bad " + kind + ": " + p.error + ", at character " + std::to_string(p.at + 1) + "\n  " +
           echoword(rule, 200) + "\n  " + std::string(p.at, ' ') + "^";
}

bool readcolors(const std::string& v, std::vector<int>& out)
{
    // The <= gives a trailing comma an empty last field, which from_chars rejects: "0,1," fails at
    // at = 4, while "0,1" ends with at = 4 past its size of 3.
    for (size_t at = 0; at <= v.size();) {
        size_t comma = v.find(',', at);
        if (comma == std::string::npos)
            comma = v.size();
        int c = -1;
        auto [end, ec] = std::from_chars(v.data() + at, v.data() + comma, c);
        if (ec != std::errc() || end != v.data() + comma)
            return false;
        out.push_back(c);
        at = comma + 1;
    }
    return true;
}

}  // namespace

bool programofrule(const std::string& rule, const std::string& colors, const std::string& startat, std::string& text,
                   std::string& why)
{
    const std::string kind = !rule.empty() && rule[0] == '{' ? "turmite" : "ant";
    parsed p = parserule(kind, rule);
    if (!p.ok()) {
        why = badrule(kind, rule, p);
        return false;
    }
    start st;
    if (!startat.empty() && !parsestart(startat, st)) {
        why = "--start: expected X,Y,HEADING with X 0..319, Y 0..199 and north, east, south or west, got " +
              echoword(startat);
        return false;
    }
    std::vector<int> cs;
    if (colors.empty())
        cs = defaultcolors();
    else if (!readcolors(colors, cs)) {
        why = "--colors: expected colours C0,C1,... separated by commas, got " + echoword(colors);
        return false;
    }
    if (cs.size() < static_cast<size_t>(p.r.colors)) {
        why = "--colors: the rule has " + std::to_string(p.r.colors) + " colours, but " + std::to_string(cs.size()) +
              " are given";
        return false;
    }
    // Surplus colours are dropped before the checks below, so a two-colour rule given "0,5,99"
    // passes with 0 and 5.
    cs.resize(static_cast<size_t>(p.r.colors));
    for (size_t i = 0; i < cs.size(); i++) {
        if (cs[i] < 0 || cs[i] >= ncolors) {
            why = "--colors: " + std::to_string(cs[i]) + " has no column in the table (0..63)";
            return false;
        }
        // Compared with the earlier entries only, which still meets each pair once.
        for (size_t k = 0; k < i; k++)
            if (cs[k] == cs[i]) {
                why = "--colors: " + std::to_string(cs[i]) + " stands for two symbols";
                return false;
            }
    }
    if (cs[0] != 0) {
        why = "--colors: the first colour stands for the blank screen, so it is 0";
        return false;
    }
    text = programtext(p.r, st, cs, "", "rule: " + kind + " " + rule);
    return true;
}
