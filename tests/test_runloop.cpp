#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixture.h"
#include "veldrift.h"

namespace {

constexpr int idle = -2;  // in a script: kbhit says no key once, so a slice runs

// A backend that plays a script of keys and records what it was asked to show.
class scripted final : public platform {
public:
    explicit scripted(std::vector<int> k) : script(std::move(k)) {}
    void grafixmode(const screen&) override {}
    void textmode() override {}
    void present(const screen&, const runstatus& st) override
    {
        if (st.paused)
            pausedframes.push_back(st.steps);
    }
    bool kbhit() override
    {
        if (pos < script.size() && script[pos] == idle) {
            pos++;
            return false;
        }
        return pos < script.size();
    }
    int getch() override
    {
        while (pos < script.size() && script[pos] == idle)
            pos++;
        if (pos >= script.size()) {
            ADD_FAILURE() << "the run loop read past the script";
            return 27;
        }
        return script[pos++];
    }
    std::vector<int> script;
    size_t pos = 0;
    std::vector<uint64_t> pausedframes;
};

struct run {
    uint64_t steps;
    size_t keysread;
    std::vector<uint64_t> pausedframes;
};

run play(std::vector<int> keys, world& w)
{
    scripted p(std::move(keys));
    runstatus st;
    EXPECT_EQ(runloop(*w.m, *w.s, p, st), 0);
    return {st.steps, p.pos, p.pausedframes};
}

}  // namespace

TEST(RunLoop, KeysDecideTheSteps)
{
    struct {
        const char* what;
        std::vector<int> keys;
        uint64_t steps;
    } cases[] = {
        {"Esc before the first step", {27}, 0},
        {"p, three keys, p, Esc", {'p', 'x', 'y', 'z', 'p', 27}, 3},
        {"P pauses too", {'P', 'a', 'P', 27}, 1},
        {"Esc ends a pause, a second Esc ends the run", {'p', 27, 27}, 0},
        {"keys in the running state are ignored", {'a', 0, 72, 'q', 27}, 0},
        {"Down arrow pauses; paused, Down steps once and resumes", {0, 80, 'x', 0, 80, 27}, 2},
        {"paused, a cursor key other than Down makes two steps", {'p', 0, 72, 'p', 27}, 2},
        {"paused, Ctrl-C is the ordinary code 3", {'p', 3, 'p', 27}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world w;
        run r = play(c.keys, w);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.keysread, c.keys.size());
    }
}

TEST(RunLoop, EachPausedStepIsShown)
{
    world w;
    run r = play({'p', 'a', 'b', 'p', 27}, w);
    EXPECT_EQ(r.pausedframes, (std::vector<uint64_t>{0, 1, 2}));
}

TEST(RunLoop, FreeRunningEqualsTheSameNumberOfSteps)
{
    world w, ref;
    const std::string ant = "table 0 0 0 1 1 0 1 0 0 3 endtable end";
    ASSERT_TRUE(w.load(ant).ok());
    ASSERT_TRUE(ref.load(ant).ok());
    run r = play({idle, idle, idle, 'p', 'k', 'p', idle, 27}, w);
    EXPECT_GT(r.steps, 3u);
    for (uint64_t i = 0; i < r.steps; i++)
        turingstep(*ref.m, *ref.s);
    EXPECT_EQ(std::memcmp(ref.m.get(), w.m.get(), machinevars), 0);
    EXPECT_EQ(std::memcmp(ref.s->pix, w.s->pix, sizeof ref.s->pix), 0);
}
