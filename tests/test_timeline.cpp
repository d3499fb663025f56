// The checkpoint timeline: a seek to any step, back or ahead, gives what plain
// stepping gives, costs less than one spacing of steps, goes through a cycle, keeps
// an edit as part of the run, and can be stopped and taken up again; the
// checkpoints stay few however long the run.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/progfile.h"
#include "engine/jump.h"
#include "engine/world.h"
#include "fixture.h"
#include "run/timeline.h"

namespace {

std::string readfile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::unique_ptr<world> example(const char* name)
{
    auto w = newworld();
    EXPECT_TRUE(load(*w, readfile(std::string(EXAMPLES_DIR) + "/" + name)).ok());
    return w;
}

uint64_t stepsmade(const engine& e)
{
    engine::stats c = e.counted();
    return c.turingstep + c.branchpick + c.flatpick + c.bystate + c.bytiles;
}

// Runs n steps on as a host's run does: slices that end at each mark.
void drive(timeline& t, world& w, uint64_t& now, uint64_t n)
{
    const uint64_t end = now + n;
    while (now < end) {
        uint64_t k = std::min(end, nextmark(t, now)) - now;
        runsteps(w.e, w.m, w.s, k);
        now += k;
        atmark(t, now, w.m, w.s);
    }
}

// The configuration of step n of the program, plainly run there.
std::unique_ptr<config> reference(const char* name, uint64_t n)
{
    auto w = example(name);
    runsteps(w->e, w->m, w->s, n);
    return std::make_unique<config>(config {w->m, w->s});
}

TEST(Timeline, SeeksBackAndAheadAsPlainSteppingWithinASpacing)
{
    auto w = example("langton.tm");
    timeline t;
    starttimeline(t, w->m, w->s);
    uint64_t now = 0;
    drive(t, *w, now, 3 * firstspacing + 777);
    const uint64_t ran = now;
    // In run order, so that each seek starts where the last ended: back, ahead
    // within the run, on beyond it, onto marks and just beside them.
    for (uint64_t target : {ran - 1, uint64_t(0), uint64_t(12345), uint64_t(12344), uint64_t(4095), firstmark,
                            firstspacing + 1, firstspacing, firstspacing - 1, ran, ran + 5 * firstspacing / 2}) {
        SCOPED_TRACE(target);
        uint64_t before = stepsmade(w->e);
        ASSERT_TRUE(seek(t, w->e, w->m, w->s, now, target));
        EXPECT_EQ(now, target);
        if (target <= ran) {
            EXPECT_LT(stepsmade(w->e) - before, t.spacing);
        }
        EXPECT_TRUE(same({w->m, w->s}, *reference("langton.tm", target)));
    }
}

TEST(Timeline, StaysFewAndDenseHoweverLongTheRun)
{
    // The marks alone, up to 10^12 steps: the configuration kept does not matter.
    auto w = newworld();
    timeline t;
    starttimeline(t, w->m, w->s);
    for (uint64_t now = 0; now < 1'000'000'000'000;) {
        now = nextmark(t, now);
        atmark(t, now, w->m, w->s);
        ASSERT_LE(t.kept.size(), 1 + 64 + keptmultiples + 1);
        uint64_t gap = 0;
        for (size_t i = 1; i < t.kept.size(); i++)
            gap = std::max(gap, t.kept[i]->step - t.kept[i - 1]->step);
        gap = std::max(gap, now - t.kept.back()->step);
        ASSERT_LE(gap, t.spacing);
    }
    EXPECT_LE(t.kept.size(), 1 + 40 - 12 + keptmultiples);  // powers of two from 2^12, multiples
    EXPECT_LE(timelinebytes(t), size_t(70) * sizeof(checkpoint));
}

TEST(Timeline, ReachesFarStepsThroughACycle)
{
    // diamond.tm enters a cycle early: step 10^15 and the one before it are found
    // through it, as runjump finds them.
    auto w = example("diamond.tm");
    timeline t;
    starttimeline(t, w->m, w->s);
    uint64_t now = 0;
    const uint64_t far = 1'000'000'000'000'000;
    for (uint64_t target : {far, far - 1, uint64_t(3'000'000), far + 12345}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(seek(t, w->e, w->m, w->s, now, target));
        EXPECT_EQ(now, target);
        auto want = example("diamond.tm");
        runjump(want->e, want->m, want->s, target);
        EXPECT_TRUE(same({w->m, w->s}, {want->m, want->s}));
    }
    EXPECT_GT(t.lambda, 0u);
}

TEST(Timeline, AnEditIsPartOfTheRunFromItsStepOn)
{
    auto w = example("langton.tm");
    timeline t;
    starttimeline(t, w->m, w->s);
    uint64_t now = 0;
    drive(t, *w, now, 10000);
    putpix(w->s, 5, 5, 1);  // painted by hand at step 10000
    w->m.dir = 2;
    edited(t, now, w->m, w->s);
    auto edit = std::make_unique<config>(config {w->m, w->s});
    drive(t, *w, now, 6000);

    auto after = [&](uint64_t n) {  // step 10000 + n of the edited run
        auto c = std::make_unique<config>(*edit);
        engine e;
        runsteps(e, c->m, c->s, n);
        return c;
    };
    // Back before the edit: the run as it was.
    ASSERT_TRUE(seek(t, w->e, w->m, w->s, now, 9000));
    EXPECT_TRUE(same({w->m, w->s}, *reference("langton.tm", 9000)));
    // Through it again, by seeking and by running on: the edit is carried on.
    ASSERT_TRUE(seek(t, w->e, w->m, w->s, now, 14000));
    EXPECT_TRUE(same({w->m, w->s}, *after(4000)));
    ASSERT_TRUE(seek(t, w->e, w->m, w->s, now, 9999));
    drive(t, *w, now, 2);
    EXPECT_TRUE(same({w->m, w->s}, *after(1)));
    // Step 10000 itself is the edit.
    ASSERT_TRUE(seek(t, w->e, w->m, w->s, now, 10000));
    EXPECT_TRUE(same({w->m, w->s}, *edit));
}

TEST(Timeline, AStoppedSeekIsExactAndGoesOnWhenAskedAgain)
{
    auto w = example("langton.tm");
    timeline t;
    starttimeline(t, w->m, w->s);
    uint64_t now = 0;
    const uint64_t target = 3 * firstspacing + 5;
    int asked = 0;
    stopcheck once {[](uint64_t, void* a) { return ++*static_cast<int*>(a) == 1; }, &asked};
    EXPECT_FALSE(seek(t, w->e, w->m, w->s, now, target, once));
    EXPECT_GT(now, 0u);
    EXPECT_LT(now, target);
    EXPECT_TRUE(same({w->m, w->s}, *reference("langton.tm", now)));
    ASSERT_TRUE(seek(t, w->e, w->m, w->s, now, target, once));
    EXPECT_EQ(now, target);
    EXPECT_TRUE(same({w->m, w->s}, *reference("langton.tm", target)));
}

}  // namespace

namespace {

TEST(Timeline, AStepBackAfterAStepBackCostsAnEighth)
{
    // Far from the last checkpoint, a first step back steps most of a spacing and
    // lays checkpoints on its way; the next steps back step an eighth at most.
    auto w = example("langton.tm");
    timeline t;
    starttimeline(t, w->m, w->s);
    uint64_t now = 0;
    drive(t, *w, now, 3 * firstspacing - 1);
    for (int back = 0; back < 4; back++) {
        SCOPED_TRACE(back);
        uint64_t before = stepsmade(w->e);
        ASSERT_TRUE(seek(t, w->e, w->m, w->s, now, now - 1));
        uint64_t made = stepsmade(w->e) - before;
        EXPECT_LT(made, back == 0 ? t.spacing : t.spacing / nearmost);
        EXPECT_TRUE(same({w->m, w->s}, *reference("langton.tm", now)));
    }
    EXPECT_LE(t.near.size(), nearmost);
    // An edit lets go of those after it.
    const uint64_t at = now - firstspacing / 2;
    ASSERT_TRUE(seek(t, w->e, w->m, w->s, now, at));
    edited(t, now, w->m, w->s);
    for (const auto& c : t.near)
        EXPECT_LE(c->step, at);
}

}  // namespace
