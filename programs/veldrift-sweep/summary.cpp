/*
 * Gathers figures from a sweep's parsed lines and writes them out as text or JSON. add takes one
 * line at a time and updates the counters, maps, histograms and extremes; text and json only read
 * them, so either can be called at any point and more than once. Both rank highways through
 * commonest, and both leave out empty bins and extremes that no line has set.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>

namespace {

// Whole digits with no exponent, so a large value reads the same in the text and in the JSON.
std::string number(long double v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.0Lf", v);
    return buf;
}

// The number of binary digits in v's whole part: 5 passes 2 and 4 but not 8, so it lands in bin 3,
// which holds 4-7. Anything below 1 goes to bin 0. Stopping at 64 keeps the shift valid and the
// result within the 65 bins.
size_t binof(long double v)
{
    if (v < 1)
        return 0;
    size_t k = 1;
    while (k < 64 && v >= static_cast<long double>(uint64_t{1} << k))
        k++;
    return k;
}

// The most rules on one highway, the first few.
std::vector<std::pair<std::string, uint64_t>> commonest(const std::map<std::string, uint64_t>& m, size_t most)
{
    // The map hands over its entries in order of id and the stable sort keeps that order among
    // equal counts, so the same sweep lists its ties the same way each time.
    std::vector<std::pair<std::string, uint64_t>> v(m.begin(), m.end());
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (v.size() > most)
        v.resize(most);
    return v;
}

}  // namespace

std::string ruleof(const flatline& l)
{
    // The first of these members that is a string wins; one of another type is passed over.
    for (const char* m : {"ant", "rule", "file", "input"})
        if (const jvalue* v = l.find(m); v && v->k == jvalue::string)
            return v->str;
    return "";
}

std::string binrange(size_t k)
{
    if (k == 0)
        return "0";
    // k is at most 64. Bin 64 has its upper end set apart because shifting a 64-bit number by 64
    // is undefined. Bin 1 has both ends at 1 and prints as one number.
    const uint64_t lo = uint64_t{1} << (k - 1), hi = k == 64 ? ~uint64_t{0} : (uint64_t{1} << k) - 1;
    return lo == hi ? std::to_string(lo) : std::to_string(lo) + "-" + std::to_string(hi);
}

void summary::add(const flatline& l)
{
    rules++;
    // A line with an error counts in rules and errors and in nothing else; a null error counts as
    // none.
    if (const jvalue* e = l.find("error"); e && e->k != jvalue::null) {
        errors++;
        return;
    }
    if (const jvalue* v = l.find("outcome"); v && v->k == jvalue::string)
        outcomes[v->str]++;
    if (const jvalue* v = l.find("class"); v && v->k == jvalue::string)
        classes[v->str]++;
    if (const jvalue* v = l.find("highway.id"); v && v->k == jvalue::string)
        highways[v->str]++;
    const jvalue* r = l.find("returns");
    const jvalue* s = l.find("symmetric");
    // Rules that never return are left out, since 0 symmetric of 0 returns would otherwise pass as
    // symmetric at every one. With 3 returns, 3 symmetric ones raise both counters and 2 raise
    // only withreturns.
    if (r && s && r->k == jvalue::number && r->num > 0) {
        withreturns++;
        allsymmetric += s->num == r->num;
    }
    // A line without a number for the member is skipped, so a histogram's count can be lower than
    // rules.
    for (histogram& h : histograms)
        if (const jvalue* v = l.find(h.member); v && v->k == jvalue::number) {
            h.bins[binof(v->num)]++;
            h.count++;
        }
    const jvalue* n = l.find("n");
    // The first number found is taken whatever its size, even 0. After that only a strictly
    // greater one replaces it, so among ties the rule added first stays.
    for (extreme& x : extremes)
        if (const jvalue* v = l.find(x.member); v && v->k == jvalue::number && (!x.set || v->num > x.value)) {
            x.set = true;
            x.value = v->num;
            x.n = n && n->k == jvalue::number ? static_cast<uint64_t>(n->num) : 0;
            x.rule = ruleof(l);
        }
}

std::string summary::text() const
{
    std::string t = "rules: " + std::to_string(rules);
    if (errors)
        t += " (" + std::to_string(errors) + " not read)";
    t += "\n";
    auto counts = [&](const char* what, const std::map<std::string, uint64_t>& m) {
        t += what;
        bool first = true;
        for (const auto& [k, v] : m) {
            t += (first ? " " : ", ") + k + " " + std::to_string(v);
            first = false;
        }
        t += "\n";
    };
    counts("outcome:", outcomes);
    counts("class:", classes);
    t += "distinct highways: " + std::to_string(highways.size());
    const auto top = commonest(highways, 5);
    // The first entry opens the bracket that the line after the loop closes, so with no highways
    // neither is written.
    for (size_t i = 0; i < top.size(); i++)
        t += (i ? ", " : " (the most taken: ") + top[i].first + " " + std::to_string(top[i].second);
    t += top.empty() ? "\n" : ")\n";
    t += "symmetric at every return: " + std::to_string(allsymmetric) + " of the " + std::to_string(withreturns) +
         " that return\n";
    for (const histogram& h : histograms) {
        t += '\n';
        t += h.member;
        t += " (" + std::to_string(h.count) + " rules)\n";
        // Starts at 1 so that the division below is never by zero, even when every bin is empty.
        uint64_t most = 1;
        for (uint64_t b : h.bins)
            most = std::max(most, b);
        for (size_t k = 0; k < h.bins.size(); k++) {
            if (!h.bins[k])
                continue;
            char line[160];
            // Scaled so the fullest bin gets 40 marks, and rounded up so a bin with any rules
            // shows at least one: with most 1000, a count of 1 gives 1039 / 1000 = 1.
            const int width = static_cast<int>((h.bins[k] * 40 + most - 1) / most);
            std::snprintf(line, sizeof line, "  %21s %10llu ", binrange(k).c_str(),
                          static_cast<unsigned long long>(h.bins[k]));
            t += line + std::string(static_cast<size_t>(width), '#') + "\n";
        }
    }
    t += "\ngreatest\n";
    for (const extreme& x : extremes) {
        if (!x.set)
            continue;
        char line[256];
        std::snprintf(line, sizeof line, "  %-15s %12s  rule %llu %s\n", x.member, number(x.value).c_str(),
                      static_cast<unsigned long long>(x.n), x.rule.c_str());
        t += line;
    }
    return t;
}

std::string summary::json() const
{
    std::string j = "{\"rules\":" + std::to_string(rules) + ",\"errors\":" + std::to_string(errors);
    auto counts = [&](const char* what, const std::map<std::string, uint64_t>& m) {
        j += std::string(",\"") + what + "\":{";
        bool first = true;
        for (const auto& [k, v] : m) {
            if (!first)
                j += ',';
            // Keys come from the lines, so they go through jsonstring; the member names further
            // down are fixed in summary.h and are written as they are.
            j += jsonstring(k) + ":" + std::to_string(v);
            first = false;
        }
        j += "}";
    };
    counts("outcome", outcomes);
    counts("class", classes);
    j += ",\"highways\":{\"distinct\":" + std::to_string(highways.size()) + ",\"commonest\":[";
    bool first = true;
    for (const auto& [id, k] : commonest(highways, 10)) {
        j += std::string(first ? "" : ",") + "{\"id\":" + jsonstring(id) + ",\"rules\":" + std::to_string(k) + "}";
        first = false;
    }
    j += "]},\"symmetric\":{\"returning\":" + std::to_string(withreturns) +
         ",\"always\":" + std::to_string(allsymmetric) + "},\"histograms\":{";
    for (size_t i = 0; i < histograms.size(); i++) {
        const histogram& h = histograms[i];
        j += std::string(i ? "," : "") + "\"" + h.member + "\":[";
        bool firstbin = true;
        for (size_t k = 0; k < h.bins.size(); k++) {
            if (!h.bins[k])
                continue;
            // The same ranges as binrange, as two numbers. Since empty bins are left out, a reader
            // must go by from and to, not by position in the array.
            const uint64_t lo = k == 0 ? 0 : uint64_t{1} << (k - 1), hi = k == 0 ? 0 : k == 64 ? ~uint64_t{0} : (uint64_t{1} << k) - 1;
            j += std::string(firstbin ? "" : ",") + "{\"from\":" + std::to_string(lo) + ",\"to\":" + std::to_string(hi) +
                 ",\"rules\":" + std::to_string(h.bins[k]) + "}";
            firstbin = false;
        }
        j += "]";
    }
    j += "},\"greatest\":{";
    first = true;
    for (const extreme& x : extremes) {
        if (!x.set)
            continue;
        j += std::string(first ? "" : ",") + "\"" + x.member + "\":{\"value\":" + number(x.value) +
             ",\"n\":" + std::to_string(x.n) + ",\"rule\":" + jsonstring(x.rule) + "}";
        first = false;
    }
    return j + "}}\n";
}
