/*
 * Tries the hosts built in, one after another, and returns the first that opens; headless comes
 * last and takes whatever the others leave.
 */
#include "choosehost.h"

#include "../../hosts/headless/headless.h"
#ifdef VELDRIFT_WINDOW
#include "../../hosts/window/window.h"
#endif
#ifdef VELDRIFT_TERMINAL
#include "../../hosts/terminal/terminal.h"
#endif

opened choosehost(const hostoptions& o)
{
#ifdef VELDRIFT_WINDOW
    // Why there is no window matters only when nothing else may be tried.
    if (opened w = openwindow(); w.h || w.fatal)
        return w;
#endif
#ifdef VELDRIFT_TERMINAL
    // A terminal that does not open is passed over without a reason, and headless follows.
    if (auto h = openterminal(o))
        return {std::move(h), ""};
#endif
    (void)o;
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

void tellonscreen(const std::string& text)
{
#ifdef VELDRIFT_WINDOW
    showmessagebox(text);
#else
    (void)text;
#endif
}
