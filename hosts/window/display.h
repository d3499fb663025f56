// display: the display thread, which owns everything of SDL.
//
// X11 wants one thread to create a window and pump its events, and the run thread
// must never wait for the window system, so this thread does both. While the window
// shows it wakes at the display's refresh rate, raises `want`, and draws the latest
// frame handed over: the 64,000 colour values turned into RGB, uploaded and
// presented. No vertical blank or round trip to the X server is ever waited for
// between steps. Requests are looked at on every wake (at least every 10 ms); the
// run thread calls nothing of SDL, not even to wake this one.
//
// Keys are translated here (sdlkeys.h), made events by the key policy (doskeys.h)
// and queued for the run thread, the wheel's turns as the speed limit's. Alt+Enter
// (full screen) and Print Screen (screenshot.h) are handled here and never reach
// the machine. Closing the window ends the run as Esc would; a broken connection
// (xerrors.h) ends it as the display lost.
#pragma once
#include <memory>

#include "handover.h"

// Whether the environment names a window system to show the window on: a desktop,
// not a console taken over (DISPLAY, WAYLAND_DISPLAY, or SDL_VIDEODRIVER).
bool displaynamed();

// The display thread: starts SDL's video and a hidden window, tells h how that went
// (begun), and carries out h's requests until asked to quit or abandoned.
void displaymain(std::shared_ptr<handover> h);
