// progress: the renderer's progress bar, drawn on standard error over itself with
// "\r": "[################------------------------]  42%  1,234,567/3,000,000 steps  2 min 5 s left".
//
// The counts are 128 bits wide, as several program files of up to 2^64 - 1 steps
// each add up to more than 64 bits can hold.
#pragma once
#include <string>

using stepcount = unsigned __int128;

// secondsleft < 0: not known yet, and not shown.
std::string progressbar(stepcount done, stepcount total, double secondsleft = -1);

// n in decimal with its digits in groups of three: "1,234,567".
std::string grouped(stepcount n);

// A time as a person reads it, to two units at most: "45 s", "2 min 5 s", "3 h 20 min",
// "24 days 6 h", "3,170 years".
std::string duration(double seconds);

// Whether the rest of a run, at the speed so far, takes long enough to warn of:
// longer than an hour.
inline bool tooslow(double secondsleft)
{
    return secondsleft > 3600;
}
