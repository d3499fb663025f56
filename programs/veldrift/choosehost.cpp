#include "choosehost.h"

#include "../../hosts/headless/headless.h"
#ifdef VELDRIFT_WINDOW
#include "../../hosts/window/window.h"
#endif
#ifdef VELDRIFT_TERMINAL
#include "../../hosts/terminal/terminal.h"
#endif

opened choosehost()
{
#ifdef VELDRIFT_WINDOW
    // Why there is no window matters only when nothing else may be tried.
    if (opened w = openwindow(); w.h || w.fatal)
        return w;
#endif
#ifdef VELDRIFT_TERMINAL
    if (auto h = openterminal())
        return {std::move(h), ""};
#endif
    return {openheadless(), ""};
}

bool hostleftbehind()
{
#ifdef VELDRIFT_WINDOW
    return windowleftbehind();
#else
    return false;
#endif
}
