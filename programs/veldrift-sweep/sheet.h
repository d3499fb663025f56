// sheet: a contact sheet, screens at half size in rows of eight, each labelled under
// it in a small font with the rule's number and rule (its ant string, or turmite
// notation), and under that its outcome.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/screen.h"

struct sheetcell {
    screen s;
    std::string label, outcome;
};

// The screen at half size (160 x 100), keeping a coloured pixel of each 2 x 2 square
// over a blank one, so that thin lines stay.
std::vector<uint8_t> halved(const screen& s);

// "" or the name and the reason it could not be written. No cells make an empty
// sheet (its frame of blank pixels), so that an older one is never left standing.
std::string writesheet(const std::string& path, const std::vector<sheetcell>& cells);
