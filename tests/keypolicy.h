// The one key policy as a table: a key press as every host names it, and what it
// is to the run. test_keypolicy.cpp checks eventsof against it; each host's test
// runs key presses of its own through its translation and finds them here by name,
// so that a key is seen to mean the same in every host.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <vector>

#include "run/doskeys.h"

inline void PrintTo(const event& e, std::ostream* os)
{
    static const char* const kinds[] = {"key",  "brk",    "closed", "stop",  "lost",    "slower",
                                        "faster", "back", "restart", "go", "save", "picture",
                                        "paint", "place", "heading", "setstate", "whole"};
    *os << kinds[e.type];
    if (e.type == event::key || e.type == event::stop)
        *os << " " << e.code;
}

inline void PrintTo(const keypress& k, std::ostream* os)
{
    *os << "pckey " << static_cast<int>(k.key) << " mods " << static_cast<int>(k.mods);
}

struct policyrow {
    const char* what;
    keypress key;
    std::vector<event> events;
};

namespace policy {

constexpr event code(int c)
{
    return {event::key, c};
}
constexpr event brk {event::brk, 3}, slower {event::slower, 0}, faster {event::faster, 0};
constexpr event back {event::back, 0}, restart {event::restart, 0}, go {event::go, 0}, save {event::save, 0},
                picture {event::picture, 0}, whole {event::whole, 0};

inline const policyrow rows[] = {
    {"p", {pckey('p')}, {code(112)}},
    {"Shift+p", {pckey('p'), modshift}, {code(80)}},
    {"Caps Lock p", {pckey('p'), modcaps}, {code(80)}},
    {"Esc", {pckey::escape}, {code(27)}},
    {"Enter", {pckey::enter}, {code(13)}},
    {"Backspace", {pckey::backspace}, {code(8)}},
    {"Shift+Tab", {pckey::tab, modshift}, {code(0), code(15)}},
    {"Up", {pckey::up}, {code(0), code(72)}},
    {"Ctrl+Up", {pckey::up, modctrl}, {code(0), code(141)}},
    {"Alt+Up", {pckey::up, modalt}, {code(0), code(152)}},
    {"Down", {pckey::down}, {code(0), code(80)}},
    {"Shift+Right", {pckey::right, modshift}, {code(0), code(77)}},
    {"Ctrl+Delete", {pckey::del, modctrl}, {code(0), code(147)}},
    {"Shift+F1", {pckey::f1, modshift}, {code(0), code(84)}},
    // Keys DOS never delivered: the speed limit, with any modifier but the few below.
    {"F11", {pckey::f11}, {slower}},
    {"F12", {pckey::f12}, {faster}},
    {"Ctrl+F11", {pckey::f11, modctrl}, {slower}},
    {"Ctrl+Alt+F12", {pckey::f12, modctrl | modalt}, {faster}},
    {"Caps Lock F11", {pckey::f11, modcaps}, {slower}},
    // ... going back and to a step, and keeping the moment.
    {"Shift+F11", {pckey::f11, modshift}, {back}},
    {"Shift+F12", {pckey::f12, modshift}, {restart}},
    {"Num Lock Shift+F12", {pckey::f12, modshift | modnum}, {restart}},
    {"Alt+F11", {pckey::f11, modalt}, {go}},
    {"Alt+F12", {pckey::f12, modalt}, {save}},
    {"Ctrl+Shift+F12", {pckey::f12, modctrl | modshift}, {picture}},
    {"Ctrl+Shift+F11", {pckey::f11, modctrl | modshift}, {whole}},
    {"Ctrl+Alt+Shift+F11", {pckey::f11, modctrl | modalt | modshift}, {slower}},
    {"Ctrl+a", {pckey('a'), modctrl}, {code(1)}},
    // A lone 3 is a break; the 3 of a pair is a code.
    {"Ctrl+c", {pckey('c'), modctrl}, {brk}},
    {"Ctrl+Shift+c", {pckey('c'), modctrl | modshift}, {brk}},
    {"Ctrl+2", {pckey('2'), modctrl}, {code(0), code(3)}},
    {"Alt+x", {pckey('x'), modalt}, {code(0), code(45)}},
    {"a lone Shift", {pckey::none, modshift}, {}},
};

}  // namespace policy

inline std::vector<event> eventlist(const keyevents& k)
{
    return {k.ev, k.ev + k.n};
}

// A host's translation got of the key named what: the key the table names there,
// and so its events.
inline void expectpolicy(std::string_view what, const keypress& got)
{
    for (const policyrow& r : policy::rows)
        if (what == r.what) {
            EXPECT_EQ(got, r.key) << what;
            EXPECT_EQ(eventlist(eventsof(got)), r.events) << what;
            return;
        }
    ADD_FAILURE() << "the key policy has no row named " << what;
}
