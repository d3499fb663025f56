// trace: a run written down step by step, for sequences that would otherwise cost a
// run per term (the black cells of Langton's ant after n moves, its position, the
// colour it read).
//
// A row every K steps (K = 1: every step), after steps K, 2K, 3K, ...: the step, the
// machine's position (as it holds it, as --state prints it), heading, state, the
// colour read in that step, and for each colour in use its count on the screen after
// the step. The colours in use are those on the screen at the start and those the
// tables write; no other can ever appear, so the columns are fixed at the start.
//
//   tracestart(t, m, s, format, every, sink)   the header, into t's buffer
//   tracesteps(t, m, s, n)                     n steps of turingstep, with their rows
//   traceskip(t, n)                            n steps the caller made itself (by a
//                                              faster engine), none of them a row's
//   traceflush(t)                              what is buffered, to the sink
//
// Text: a header line "step,x,y,heading,state,read,c0,c1,..." (cN for colour N,
// ascending), then one line of decimal numbers a row, parted by commas.
//
// Binary, every number little-endian:
//   header  8 bytes "VDTRACE1"; u32 C, the colours in use; u32 the bytes of a row,
//           8 + 2C; u64 K; u64 the step of the first row (K); C bytes, the colours of
//           the count columns, ascending
//   row     i16 x, i16 y, u8 heading, u8 colour read, i16 state, C x u16 counts
// Row i (from 0) is step K (i + 1). A screen holds 64,000 pixels, so a count fits 16
// bits; after a step the heading is 0..3 and the colour read 0..255.
//
// No allocation: a tracer is one fixed block (about 260 KB, so the caller puts it on
// the heap), handed to the sink a buffer at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine.h"
#include "screen.h"

enum class traceformat : uint8_t { text, binary };

// Takes n bytes of the trace; false when they could not be written, after which the
// tracer writes no more.
struct tracesink {
    bool (*write)(const void* data, size_t n, void* arg) = nullptr;
    void* arg = nullptr;
};

struct tracer {
    traceformat format = traceformat::text;
    uint64_t every = 1;   // a row every K steps
    uint64_t step = 0;    // steps made since tracestart
    uint64_t tonext = 1;  // steps to the next row: 1..every
    bool stale = false;   // counts not kept through traceskip's steps: counted afresh at the next row
    bool failed = false;  // the sink refused; nothing more is written
    int ncolors = 0;
    uint8_t colors[256];   // the colours in use, ascending
    uint32_t count[256];   // pixels of each colour on the screen
    tracesink sink;
    static constexpr size_t bufsize = 256 * 1024;
    size_t used = 0;
    char buf[bufsize];
};

void tracestart(tracer& t, const machine& m, const screen& s, traceformat format, uint64_t every, tracesink sink);
// false once the sink has refused.
bool tracesteps(tracer& t, machine& m, screen& s, uint64_t n);
// n steps made elsewhere; n must be less than t.tonext, so that no row falls among them.
void traceskip(tracer& t, uint64_t n);
bool traceflush(tracer& t);
