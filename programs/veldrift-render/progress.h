// progress: the renderer's progress bar, drawn on standard error over itself with
// "\r": "[################------------------------]  42%  1234567/3000000 steps".
//
// The counts are 128 bits wide, as several program files of up to 2^64 - 1 steps
// each add up to more than 64 bits can hold.
#pragma once
#include <string>

using stepcount = unsigned __int128;

std::string progressbar(stepcount done, stepcount total);
