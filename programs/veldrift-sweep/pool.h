// pool: the threads that run a sweep's jobs, a thread per core. Each takes as many
// waiting jobs as classifymany takes together, or fewer when too few wait for
// every thread to have a full group, and marks each done when it is.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/screen.h"
#include "input.h"
#include "onplane.h"
#include "report.h"
#include "sweep/classify.h"
#include "sweep/traits.h"

// The moment a tile of the contact sheet shows.
enum class moment { end, wrap, highway };

// The run a set of alike rules shares.
struct job {
    // What it runs: a program file as loaded, or a rule (the canonical form of the
    // first rule that asked for it, packed), let go once run, so that a job kept for
    // the rules alike still to come costs its outcome alone.
    std::string file;
    packedrule r;
    // Its outcome once run; while no line waits for it, packed (about 2.7 KB as it
    // is, mostly zeros; some hundred bytes packed).
    std::unique_ptr<outcome> o;
    std::string packed;
    std::string err;        // why e.file could not be loaded again; then o means nothing
    bool nomemory = false;  // the run found no memory; then o means nothing
    double seconds = 0;
    std::unique_ptr<screen> last;  // the final screen, while a sheet may want it
    bool wantscreen = false;
    bool wantmirror = false;  // its mirror image's edge figures too (mirror images count as alike)
    // The counting pass's figures, and the tile: the screen at the moment asked for
    // (null: the final screen, also when the run has no such moment).
    traits t;
    // Its mirror image's, when its highway is not the rule's own mirrored (and so
    // neither are its rotation and identity).
    bool hasmirrort = false;
    traits mirrort;
    moment tileat = moment::end;
    std::unique_ptr<screen> tile;
    std::atomic<bool> done{false};
    souptally soups;  // its runs on soups, when the sweep has them
    onplane plane;  // with --world plane, the run's outcome there (o holds what filters ask)
};

// A done job's outcome packed while it waits for rules alike, and unpacked for one.
void packjob(job& j);
void unpackjob(job& j);

class pool {
public:
    // nthreads threads, running each job from set; as many as can be had, at least
    // one (else the std::system_error of the first).
    pool(const setting& set, unsigned nthreads);
    ~pool();  // close()
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;

    void add(std::shared_ptr<job> j);
    // Returns once j is done.
    void waitfor(const job& j);
    // The jobs still waiting are dropped, those under way finished; then the threads end.
    void close();

private:
    void work();

    const setting& set;
    unsigned nthreads;
    std::mutex mu;
    std::condition_variable wake, finished;
    std::deque<std::shared_ptr<job>> queue;  // the jobs waiting for a thread, in order
    bool closing = false;
    std::vector<std::thread> threads;
};
