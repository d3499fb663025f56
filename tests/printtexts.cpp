// Prints fixed texts of the programs, as texts.h holds them, for the manual pages'
// test: `printtexts NAME...` prints each named text in turn ("usagetext": its lines
// one after the other). A name it does not know is an error, so a text renamed in
// texts.h fails here, or fails to build, and never turns into an empty pattern.
#include <cstdio>
#include <cstring>

#include "core/texts.h"

namespace {

struct named {
    const char* name;
    const char* text;
};
const named texts[] = {
    {"bannerline1", bannerline1}, {"missingfile", missingfile},     {"badcommand1", badcommand1},
    {"badcommand2", badcommand2}, {"baddirection1", baddirection1}, {"baddirection2", baddirection2},
    {"badtable1", badtable1},     {"badtable2", badtable2},         {"readerror1", readerror1},
    {"heretext", heretext},
};

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const char* want = argv[i];
        bool found = false;
        if (std::strcmp(want, "usagetext") == 0) {
            for (const char* line : usagetext)
                std::fputs(line, stdout);
            found = true;
        }
        for (const named& t : texts) {
            if (std::strcmp(want, t.name) == 0) {
                std::fputs(t.text, stdout);
                found = true;
            }
        }
        if (!found) {
            std::fprintf(stderr, "printtexts: no text named %s\n", want);
            return 2;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
