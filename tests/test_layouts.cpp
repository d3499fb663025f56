// The pixel loop's two rule layouts, packed and decoded back: for every state, heading
// and colour, the packed rule applied from a walk gives the machine's own colour
// written, new heading, the colour ahead picked by it, move and next state, and the
// key of where it leads is the key of a machine in that state and heading. The tables hold turns beyond 0..3, colours
// written beyond 255 and next states outside the tables; colours past the tables'
// columns hold the all-0 rule.
#include <gtest/gtest.h>

#include <memory>

#include "engine/layouts.h"

namespace {

std::unique_ptr<machine> oddtables()
{
    auto m = std::make_unique<machine>();
    startup(*m);
    uint32_t g = 1;
    auto next = [&] { return g = g * 1103515245 + 12345, static_cast<int16_t>(g >> 8); };
    for (int st = 0; st < nstates; st++)
        for (int c = 0; c < ncolors; c++) {
            m->turn[st][c] = next();
            m->output[st][c] = next();
            int16_t ns = next();
            m->nextstate[st][c] = ns % 4 == 0 ? ns : static_cast<int16_t>((ns & 0x7fff) % nstates);
        }
    return m;
}

template <class rules>
void roundtrip(const char* name)
{
    SCOPED_TRACE(name);
    auto m = oddtables();
    auto e = std::make_unique<inside>();
    rules::clear(*e);
    for (int st = 0; st < nstates; st++)
        rules::pack(*e, *m, st);
    int wrong = 0;
    for (int st = 0; st < nstates && wrong < 5; st++)
        for (int d = 0; d < 4; d++)
            for (int c = 0; c < 256; c++) {
                const bool column = c < ncolors;
                const int turn = column ? m->turn[st][c] : 0;
                const int out = column ? m->output[st][c] & 0xff : 0;
                const int ns = column ? m->nextstate[st][c] : 0;
                const int nd = (turn + d) & 3;
                machine at = *m;
                at.state = static_cast<int16_t>(st);
                at.dir = static_cast<int16_t>(d);
                rules r(*e, at);
                uint8_t pixel = static_cast<uint8_t>(~out);
                walk w{};
                w.q = &pixel;
                w.c = static_cast<uint64_t>(c);
                auto en = r.apply(w);
                typename rules::flatnear nb;
                nb.set(0x03020100);  // each neighbour's colour its heading
                const uint64_t ahead = r.pick(nb, en);
                machine got = at;
                r.finish(w, got);
                machine then = at;
                then.state = static_cast<int16_t>(ns);
                then.dir = static_cast<int16_t>(nd);
                bool ok = pixel == out && ahead == uint64_t(nd) && r.heading(en) == nd && r.fwd(en) == dpof[nd] &&
                          got.state == ns &&
                          got.dir == nd && got.input == c &&
                          (ns < 0 || ns >= nstates || r.key() == rules::keyof(then));
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "state " << st << ", heading " << d << ", colour " << c << ": wrote "
                                  << int(pixel) << " (" << out << "), heading " << r.heading(en) << " (" << nd
                                  << "), move " << r.fwd(en) << " (" << dpof[nd] << "), state " << got.state << " ("
                                  << ns << "), key " << r.key() << " (" << rules::keyof(then) << ")";
            }
}

TEST(Layouts, EveryRuleDecodesToTheMachines)
{
    roundtrip<headingrules>("by heading");
    roundtrip<turnrules>("by state");
}

}  // namespace
