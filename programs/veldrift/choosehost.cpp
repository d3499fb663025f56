#include "choosehost.h"

#include "../../hosts/headless/headless.h"
#ifdef VELDRIFT_WINDOW
#include "../../hosts/window/window.h"
#endif
#ifdef VELDRIFT_TERMINAL
#include "../../hosts/terminal/terminal.h"
#endif

std::unique_ptr<host> choosehost(const hostoptions& o)
{
#ifdef VELDRIFT_WINDOW
    if (auto h = openwindow())
        return h;
#endif
#ifdef VELDRIFT_TERMINAL
    if (auto h = openterminal(o))
        return h;
#endif
    (void)o;
    return openheadless();
}

void tellonscreen(const std::string& text)
{
#ifdef VELDRIFT_WINDOW
    showmessagebox(text);
#else
    (void)text;
#endif
}
