// sheet: a contact sheet, the final screens at half size in rows of eight, each
// labelled under it with the rule's number (and ant string) in a small font.
#pragma once
#include <string>
#include <vector>

#include "core/screen.h"

struct sheetcell {
    screen s;
    std::string label;
};

// "" or the name and the reason it could not be written. No cells make an empty
// sheet (its frame of blank pixels), so that an older one is never left standing.
std::string writesheet(const std::string& path, const std::vector<sheetcell>& cells);
