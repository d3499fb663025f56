// The one place the backend is chosen: a window when a display is reachable, then
// the terminal view when standard input and output are a terminal, then headless.
#include "platform.h"

std::unique_ptr<platform> openplatform()
{
    if (auto p = openwindow())
        return p;
    if (auto p = openterminal())
        return p;
    return openheadless();
}
