// A message for a user who started veldrift from a desktop: there is no terminal to
// read standard output on, so SDL's simple message box shows the text as well.
#include <SDL.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>

#include "window.h"

void showmessagebox(const std::string& text)
{
    if (isatty(1) || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")))
        return;
    // The box waits for its button alone: a stop signal now ends the process as
    // it would any program's (what it says is already on standard output).
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "VELDRIFT", text.c_str(), nullptr);
}
