#include "choosehost.h"

#include "../../hosts/headless/headless.h"
#ifdef VELDRIFT_WINDOW
#include "../../hosts/window/window.h"
#endif
#ifdef VELDRIFT_TERMINAL
#include "../../hosts/terminal/terminal.h"
#endif

std::unique_ptr<host> choosehost()
{
#ifdef VELDRIFT_WINDOW
    if (auto h = openwindow())
        return h;
#endif
#ifdef VELDRIFT_TERMINAL
    if (auto h = openterminal())
        return h;
#endif
    return openheadless();
}
