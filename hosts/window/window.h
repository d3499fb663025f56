// The window host: the screen in an SDL2 window, keys from its keyboard, translated
// into the DOS codes (sdlkeys.h). nullptr when SDL's video or the window cannot start.
#pragma once
#include <memory>
#include <string>

#include "../../src/run/host.h"

std::unique_ptr<host> openwindow();

// The text in a message box of its own, when a display is reachable and standard
// output is not a terminal (started from a desktop's menu); otherwise nothing.
void showmessagebox(const std::string& text);
