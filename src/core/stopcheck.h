// stopcheck: how a long call (a load, a cycle search) asks its caller whether to
// stop, the one way for every such call.
//
// stop(done, arg) answers: true ends the call at once, with what it has made so far
// exact. done says how far it got: the steps made, for a search; the line being
// read, for the loader. An empty stopcheck never stops. It must be cheap: a load asks
// between commands, a search every few million steps.
#pragma once
#include <cstdint>

struct stopcheck {
    bool (*stop)(uint64_t done, void* arg) = nullptr;
    void* arg = nullptr;
    bool operator()(uint64_t done) const { return stop && stop(done, arg); }
};
