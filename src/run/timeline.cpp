#include "timeline.h"

#include <algorithm>
#include <bit>

#include "../engine/jump.h"

namespace {

// Stretches at least this long go by runjump, which watches for a cycle as it steps;
// shorter ones are not worth its search.
constexpr uint64_t jumpfrom = 1u << 20;
// Steps made between two questions to stop, in a stretch that runsteps makes.
constexpr uint64_t askevery = 1u << 22;

bool ismark(const timeline& t, uint64_t step)
{
    if (step % t.spacing == 0)
        return true;
    return step >= firstmark && step < t.spacing && std::has_single_bit(step);
}

// The latest checkpoint at or before step.
const checkpoint& latest(const timeline& t, uint64_t step)
{
    auto it = std::upper_bound(t.kept.begin(), t.kept.end(), step,
                               [](uint64_t v, const std::unique_ptr<checkpoint>& c) { return v < c->step; });
    return **(it - 1);
}

// The same among the kept and those a seek laid on its way.
const checkpoint& nearest(const timeline& t, uint64_t step)
{
    const checkpoint* best = &latest(t, step);
    for (const auto& c : t.near)
        if (c->step <= step && c->step > best->step)
            best = c.get();
    return *best;
}

std::unique_ptr<checkpoint> fresh(timeline& t)
{
    if (t.spare.empty())
        return std::make_unique<checkpoint>();
    auto c = std::move(t.spare.back());
    t.spare.pop_back();
    return c;
}

void letgo(timeline& t, std::vector<std::unique_ptr<checkpoint>>& list,
           std::vector<std::unique_ptr<checkpoint>>::iterator from,
           std::vector<std::unique_ptr<checkpoint>>::iterator to)
{
    // At most a few are held for reuse: the memory of the rest goes back.
    for (auto it = from; it != to; ++it)
        if (t.spare.size() < 4)
            t.spare.push_back(std::move(*it));
    list.erase(from, to);
}

void letgo(timeline& t, std::vector<std::unique_ptr<checkpoint>>::iterator from,
           std::vector<std::unique_ptr<checkpoint>>::iterator to)
{
    letgo(t, t.kept, from, to);
}

// Those laid on the way after step: no longer the run's (an edit).
void forgetnear(timeline& t, uint64_t after)
{
    auto gone = std::stable_partition(t.near.begin(), t.near.end(),
                                      [&](const std::unique_ptr<checkpoint>& c) { return c->step <= after; });
    letgo(t, t.near, gone, t.near.end());
}

void laynear(timeline& t, uint64_t step, const machine& m, const screen& s)
{
    if (t.near.size() >= nearmost)
        letgo(t, t.near, t.near.begin(), t.near.begin() + 1);
    auto c = fresh(t);
    c->step = step;
    c->pinned = false;
    c->m = m;
    c->s = s;
    t.near.push_back(std::move(c));
}

// Keeps m and s as step, in order, replacing a checkpoint of that step.
void keep(timeline& t, uint64_t step, const machine& m, const screen& s, bool pinned)
{
    auto it = std::lower_bound(t.kept.begin(), t.kept.end(), step,
                               [](const std::unique_ptr<checkpoint>& c, uint64_t v) { return c->step < v; });
    if (it == t.kept.end() || (*it)->step != step)
        it = t.kept.insert(it, fresh(t));
    checkpoint& c = **it;
    c.step = step;
    c.pinned = pinned;
    c.m = m;
    c.s = s;
}

// More than keptmultiples multiples of the spacing: the spacing doubles and the odd
// multiples go. Step 0, the edits and the powers of two below the spacing stay.
void thin(timeline& t)
{
    for (;;) {
        int multiples = 0;
        for (const auto& c : t.kept)
            multiples += c->step > 0 && !c->pinned && c->step % t.spacing == 0;
        if (multiples <= keptmultiples)
            return;
        t.spacing *= 2;
        auto gone = std::stable_partition(t.kept.begin() + 1, t.kept.end(), [&](const std::unique_ptr<checkpoint>& c) {
            return c->pinned || ismark(t, c->step);
        });
        letgo(t, gone, t.kept.end());
    }
}

// The step whose configuration step t has, before the cycle's second turn.
uint64_t reduce(const timeline& t, uint64_t step)
{
    if (t.lambda == 0 || step <= t.mu + t.lambda || step >= t.upto)
        return step;
    return t.mu + 1 + (step - t.mu - 1) % t.lambda;
}

bool incycle(const timeline& t, uint64_t step)
{
    return t.lambda > 0 && step > t.mu && step < t.upto;
}

// Steps from now to a step with target's configuration, going on from now; UINT64_MAX
// when there is none (target behind, no cycle to go round).
uint64_t ahead(const timeline& t, uint64_t now, uint64_t target)
{
    if (incycle(t, now) && incycle(t, target)) {
        uint64_t d = (target % t.lambda + t.lambda - now % t.lambda) % t.lambda;
        return now + d < t.upto ? d : UINT64_MAX;
    }
    uint64_t there = reduce(t, target);
    return there >= now ? there - now : UINT64_MAX;
}

// n steps from now, stopping at each mark; false when stop ended them early. Ends
// early too, with true, when it found a cycle: the caller plans again.
bool stepon(timeline& t, engine& e, machine& m, screen& s, uint64_t& now, uint64_t n, stopcheck stop)
{
    const uint64_t end = now + n;
    bool found = false;
    while (now < end) {
        uint64_t piece = std::min(end, nextmark(t, now)) - now;
        if (piece >= jumpfrom && t.lambda == 0) {
            const uint64_t from = now;
            struct asked {
                stopcheck stop;
                uint64_t from;
            } a {stop, from};
            stopcheck inner {[](uint64_t done, void* arg) {
                                 auto* p = static_cast<asked*>(arg);
                                 return p->stop(p->from + done);
                             },
                             &a};
            cycle c = runjump(e, m, s, piece, stop.stop ? inner : stopcheck {});
            now += c.steps;
            if (c.steps < piece)
                return false;
            if (c.found()) {
                found = true;
                t.mu = from + c.mu;
                t.lambda = c.lambda;
                t.upto = UINT64_MAX;
                for (const auto& k : t.kept)
                    if (k->pinned && k->step > t.mu) {
                        t.upto = k->step;
                        break;
                    }
            }
        } else {
            for (uint64_t left = piece; left > 0;) {
                uint64_t k = std::min(left, askevery);
                runsteps(e, m, s, k);
                now += k;
                left -= k;
                if (left > 0 && stop(now))
                    return false;
            }
        }
        atmark(t, now, m, s);
        if (found)
            return true;
        if (now < end && stop(now))
            return false;
    }
    return true;
}

}  // namespace

void starttimeline(timeline& t, const machine& m, const screen& s)
{
    letgo(t, t.kept.begin(), t.kept.end());
    letgo(t, t.near, t.near.begin(), t.near.end());
    t.spacing = firstspacing;
    t.mu = t.lambda = 0;
    t.upto = UINT64_MAX;
    keep(t, 0, m, s, true);
}

uint64_t nextmark(const timeline& t, uint64_t step)
{
    uint64_t next = (step / t.spacing + 1) * t.spacing;
    if (step < t.spacing) {
        uint64_t p = step < firstmark ? firstmark : std::bit_floor(step) * 2;
        next = std::min(next, p);
    }
    for (const auto& c : t.kept)
        if (c->pinned && c->step > step) {
            next = std::min(next, c->step);
            break;
        }
    return next;
}

void atmark(timeline& t, uint64_t step, machine& m, screen& s)
{
    const checkpoint& c = latest(t, step);
    if (c.step == step && c.pinned) {
        m = c.m;
        s = c.s;
        return;
    }
    if (!ismark(t, step))
        return;
    keep(t, step, m, s, false);
    thin(t);
}

void edited(timeline& t, uint64_t step, const machine& m, const screen& s)
{
    auto after = std::upper_bound(t.kept.begin(), t.kept.end(), step,
                                  [](uint64_t v, const std::unique_ptr<checkpoint>& c) { return v < c->step; });
    letgo(t, after, t.kept.end());
    forgetnear(t, step);
    keep(t, step, m, s, true);
    if (t.lambda > 0) {
        if (step <= t.mu + t.lambda)
            t.mu = t.lambda = 0, t.upto = UINT64_MAX;
        else
            t.upto = std::min(t.upto, step);
    }
}

bool seek(timeline& t, engine& e, machine& m, screen& s, uint64_t& now, uint64_t target, stopcheck stop)
{
    for (;;) {
        uint64_t go = ahead(t, now, target);
        const uint64_t there = reduce(t, target);
        const checkpoint& c = nearest(t, there);
        bool fromback = false;
        if (there - c.step < go) {
            m = c.m;
            s = c.s;
            now = c.step;
            go = there - c.step;
            fromback = true;
        }
        if (go == 0)
            break;
        // A long way from a checkpoint: a few kept on it for the next seek near there.
        const uint64_t lay = fromback && go >= jumpfrom ? go / nearmost : go;
        for (const uint64_t end = now + go; now < end;) {
            const uint64_t lambda = t.lambda;
            if (!stepon(t, e, m, s, now, std::min(end - now, lay), stop))
                return false;
            if (t.lambda != lambda)
                break;  // a cycle found on the way: plan again
            if (now < end)
                laynear(t, now, m, s);
        }
    }
    now = target;
    return true;
}

size_t timelinebytes(const timeline& t)
{
    return (t.kept.size() + t.spare.size() + t.near.size()) * sizeof(checkpoint);
}
