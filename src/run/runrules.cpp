#include "runrules.h"

#include <csignal>

namespace {

constexpr int esc = 27;
constexpr int ctrlc = 3;  // what a break is, read as a key

}  // namespace

verdict judge(bool paused, const event& ev)
{
    switch (ev.type) {
    case event::closed:
        return {verdict::end, 0};
    case event::stop:
        return {verdict::end, ev.code};
    case event::lost:
        return {verdict::end, displaylost};
    case event::brk:
        if (!paused)
            return {verdict::end, SIGINT};
        return judge(paused, {event::key, ctrlc});
    case event::slower:
    case event::faster:
        return {verdict::nothing, 0};  // the limit is the caller's; the run's state stays
    case event::key:
        break;
    }
    const bool p = ev.code == 'p' || ev.code == 'P';
    if (!paused)
        return {p ? verdict::pause : ev.code == esc ? verdict::end : verdict::nothing, 0};
    return {p || ev.code == esc ? verdict::resume : verdict::step, 0};
}
