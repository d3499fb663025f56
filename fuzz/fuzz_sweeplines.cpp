// The sweep's --resume and --merge reader on arbitrary bytes, line by line: the
// number a line begins with. It must never read past the line, take only a line that
// begins {"n": and the number as a sweep writes it and ends with }, and read back the number of every line a sweep
// writes, whatever follows it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "report.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n)
{
    const std::string text(reinterpret_cast<const char*>(data), n);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        // Each line on its own, in a buffer of exactly its size, so that a read past
        // its end is the sanitizer's to see.
        const std::string line = text.substr(pos, nl - pos);
        const int64_t k = linenumber(line);
        check(k >= -1);  // a line it does not take is -1, whatever its number says
        if (k >= 0) {
            const std::string head = "{\"n\":" + std::to_string(k);  // as a sweep writes it
            check(line.rfind(head, 0) == 0 && line.back() == '}');
            check(line[head.size()] == ',' || line[head.size()] == '}');
        }
        pos = nl + 1;
    }
    // A line as a sweep writes it: the number, then members of any text.
    if (n >= 8) {
        uint64_t v = 0;
        for (int i = 0; i < 8; i++)
            v = v << 8 | data[i];
        const int64_t k = static_cast<int64_t>(v >> 1);
        const std::string rest(reinterpret_cast<const char*>(data) + 8, n - 8);
        check(linenumber("{\"n\":" + std::to_string(k) + "}") == k);
        check(linenumber("{\"n\":" + std::to_string(k) + ",\"x\":\"" + rest + "\"}") == k);
    }
    return 0;
}
