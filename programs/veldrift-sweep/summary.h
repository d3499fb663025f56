// summary: what a sweep's lines say together, gathered a line at a time in memory
// that does not grow with the lines (but for the distinct highways): the rules of
// each outcome and class, histograms of mu, lambda and the highway's start and period
// by powers of two, and the rules at the extremes. As text for people, as JSON for
// programs, and the numbers the report page draws.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filter.h"

struct summary {
    // A histogram of a member: bins[0] holds 0, bins[k] 2^(k-1) .. 2^k - 1.
    struct histogram {
        explicit histogram(const char* m) : member(m) {}
        const char* member;
        std::array<uint64_t, 65> bins{};
        uint64_t count = 0;
    };
    // The rule with the greatest value of a member.
    struct extreme {
        explicit extreme(const char* m) : member(m) {}
        const char* member;
        bool set = false;
        long double value = 0;
        uint64_t n = 0;
        std::string rule;
    };
    uint64_t rules = 0, errors = 0, withreturns = 0, allsymmetric = 0;
    std::map<std::string, uint64_t> outcomes, classes;
    std::map<std::string, uint64_t> highways;  // the rules on each distinct highway, by its id
    std::vector<histogram> histograms{histogram("mu"), histogram("lambda"), histogram("highway.start"),
                                      histogram("highway.period")};
    std::vector<extreme> extremes{extreme("mu"),     extreme("lambda"),  extreme("highway.start"), extreme("highway.period"),
                                  extreme("visits"), extreme("touched"), extreme("wrap")};

    void add(const flatline& l);
    std::string text() const;
    std::string json() const;
};

// The rule a line names, for people: its ant string, else its rule, else its file.
std::string ruleof(const flatline& l);
// The bin's range as text: "0", "1", "2-3", "1024-2047".
std::string binrange(size_t k);
// s as a JSON string (report.cpp's, which any bytes leave valid).
std::string jsonstring(const std::string& s);
