// watch: the program file watched for saves, by its name, so that an editor that
// saves by writing a new file and renaming it into place is seen too.
#pragma once
#include <memory>

#include "tick.h"

std::unique_ptr<watcher> watchfile(const char* name);
