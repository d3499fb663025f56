// The one place the backend is chosen. Today there is only the headless one.
#include "platform.h"

std::unique_ptr<platform> openplatform()
{
    return openheadless();
}
