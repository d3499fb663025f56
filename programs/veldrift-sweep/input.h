// input: the rules a sweep runs, one at a time in input order (a space, program
// files, or rule strings on standard input), and what every run starts from.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/screen.h"
#include "core/soup.h"
#include "options.h"
#include "report.h"
#include "rules/notation.h"
#include "sweep/space.h"

// A failure: what to say on standard error and the exit status.
struct failure {
    std::string what;
    int status = 0;
};

// What every run starts from.
struct setting {
    start st;
    std::vector<int> colors;
    std::unique_ptr<screen> picture;  // null: the blank screen
    std::string picturetext;          // its commands, for the kept program files
    uint64_t steps = 0;
    sweepmark mark;  // on every line: which sweep it is of

    // Each rule on soups over the picture: soupof with seeds soupof.seed and on, each
    // rule as itself (a soup is no mirror image's or renamed rule's).
    bool soup = false;
    souprecipe soupof;
    uint64_t soups = 1;
    // --world plane: each rule on the unbounded plane, with a cap on its memory.
    bool plane = false;
    uint64_t planecap = 0;
};

// The rules to run, one at a time in input order.
struct source {
    space sp;
    bool fromspace = false;
    std::vector<uint64_t> drawn;      // a sample's space numbers, in the order drawn
    // Rules read from standard input, as given: each is read again when its turn
    // comes (a rule's tables are 24 KB, its text some bytes).
    std::vector<std::string> given;
    std::vector<std::string> files;   // program files
    uint64_t count = 0, next = 0;
};

// Which forms of a rule count as alike, for the setting: a picture that its mirror
// image does not match keeps mirror images apart, and one that is not blank keeps
// renamed colours apart.
struct alike {
    bool canon = false, mirror = false, rename = false;
};

// The rules the options ask for, and what they start from, each checked: a file
// that cannot be loaded or a wrong option is a failure. A rule on standard input
// that cannot be read is not: its line says why (entry::error).
failure readinput(const options& o, source& src, setting& set);
alike alikeforms(const options& o, const setting& set);
// The mark of this sweep's lines, from the input and what it starts from as read.
sweepmark markof(const options& o, const source& src, const setting& set);
// The fingerprint of a picture that a line's settings record.
std::string picturefingerprint(const screen& s);

// A rule's tables are 24 KB, nearly all of them unused: what waits (a line for its
// job, a job for a thread) keeps only the corner of them that holds actions.
struct packedrule {
    int states = 0, colors = 0;
    bool absolute = false;
    int rows = 0, cols = 0;  // act[0..rows)[0..cols) holds every action but the blank one
    std::vector<action> cells;
};
packedrule packrule(const rule& r);
// r as packed, all of it written.
void unpackrule(const packedrule& p, rule& r);

// An entry while its line waits for its job: its rules packed.
struct waitingentry {
    uint64_t n = 0;
    bool hasindex = false;
    uint64_t index = 0;
    std::string file;
    bool hasrule = false;
    packedrule r;
    std::vector<int> colors;
    bool canon = false;
    packedrule cr;
    form how;
    std::string key;
    std::string input, error;
};
waitingentry towaiting(entry&& e);
// e as it was, all of it written.
void fromwaiting(const waitingentry& w, entry& e);

// The next rule of src as an entry, with its canonical form when forms count as
// alike; false when there are no more.
bool nextentry(source& src, entry& e, const alike& forms, const setting& set);
