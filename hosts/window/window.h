// The window host: the screen in an SDL2 window, keys from its keyboard, translated
// into the DOS codes (sdlkeys.h).
//
// openwindow gives the host, or why there is none: no display is named, SDL's video
// or the window does not start, or the display does not answer within a few seconds
// (each of these leaves the next host to be tried), or no thread can be started
// (fatal). The run thread (host calls) and the display thread (display.h) meet in
// handover.h.
#pragma once
#include <string>

#include "../../src/run/host.h"

opened openwindow();

// True once a display thread was left behind in the window system's libraries (hung
// on a display that stopped answering, or parked on a broken connection). It may
// hold their locks for good, so the process must then end without their exit
// handlers, which would wait for them.
bool windowleftbehind();

// The text in a message box of its own, when a display is reachable and standard
// output is not a terminal (started from a desktop's menu); otherwise nothing.
void showmessagebox(const std::string& text);
