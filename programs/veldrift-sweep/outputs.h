// outputs: what a sweep writes of each rule, in input order: its JSON line, flushed
// as it is written, and as asked its program file (--keep), its final screen as
// raw bytes (--raw) and on a contact sheet (--sheet, written at the end).
#pragma once
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "filter.h"
#include "image/outfile.h"
#include "input.h"
#include "options.h"
#include "pool.h"
#include "report.h"
#include "reportpage.h"
#include "sheet.h"
#include "summary.h"

// SIGINT and SIGTERM held back while a file is written, so that a stop cannot
// leave its temporary behind: one that comes meanwhile ends the process once the
// file is complete. The pool's threads, started while they are held back, hold
// them back always, so that they reach the process on this thread alone.
struct holdstops {
    sigset_t before;
    holdstops()
    {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
    }
    ~holdstops() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    holdstops(const holdstops&) = delete;
    holdstops& operator=(const holdstops&) = delete;
};

// The files of --keep and --raw written but not yet under their names: they are
// put on the disk together, a batch at a time, rather than waiting for the disk
// once a file (32,764 kept files took a minute).
struct batch {
    std::vector<outfile> files;
    std::vector<std::string> folders;  // to sync: those of --keep and --raw
};

struct outputs {
    filter where, keep, sheet;  // of --where, --keep and --sheet-of
    bool keeping = false;
    std::set<std::string> onsheet;  // the canonical forms on the sheet: one of each pair
    summary sum;                    // of the lines written, for --summary, --summary-json and --report
    bool summing = false;
    reportpage page;
    std::string outpath;                             // the lines' file; "" or "-": standard output
    FILE* out = stdout;
    std::vector<sheetcell> cells;  // the sheet's, so far
    batch kept;
};

// No output over an input (a program file, the picture, a file to merge or resume),
// and no two outputs in one file: by name, hard link or symbolic link.
failure checkclashes(const options& o);
// The filters of --keep and --sheet-of read and checked, the folders of --keep and
// --raw made.
failure readoutputs(const options& o, outputs& to);
// The lines' file opened: --output, else the --resume file, appended to when resuming.
failure openlines(const options& o, outputs& to);
// Whether a rule's run is to keep its final screen: for --raw, or while the sheet
// has room.
bool wantscreen(const options& o, const outputs& to);
// A line written and flushed, or why it could not be.
failure writeline(outputs& to, const std::string& line);
// Rule e's line and files, from its job j (its own run or its canonical form's).
failure writerule(const options& o, const setting& set, const entry& e, const job& j, outputs& to);
// The summaries of --summary and --summary-json written, each whole or not at all.
std::string writesummaries(const options& o, const summary& sum);
// After the last line: the lines' file closed and, when all went well, the sheet
// drawn and the summaries written. result is how the sweep went until then.
failure closeoutputs(const options& o, outputs& to, failure result);
