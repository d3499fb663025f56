// The one place the backend is chosen: the terminal view when standard input and
// output are a terminal, else headless.
#include "platform.h"

std::unique_ptr<platform> openplatform()
{
    if (auto p = openterminal())
        return p;
    return openheadless();
}
