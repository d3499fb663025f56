// loadfile: a program file loaded for a program that runs rules from it (veldrift-rule,
// veldrift-sweep), with the loader's own messages.
#pragma once
#include <cstdio>
#include <string>

#include "core/progfile.h"
#include "engine/world.h"

// Loads the program file at path into w from the start-up values and a blank screen;
// "" or what went wrong, as veldrift says it. text, when given, gets the file's bytes.
inline std::string loadfile(const std::string& path, world& w, std::string* text = nullptr)
{
    startup(w.m);
    clearscreen(w.s);
    FILE* f = openprogram(path.c_str());
    if (!f)
        return loadmessage(notfound(), path).all();
    if (text) {
        char buf[65536];
        for (size_t k; (k = std::fread(buf, 1, sizeof buf, f)) > 0;)
            text->append(buf, k);
        std::rewind(f);
    }
    loadresult res = loadprogram(f, w.m, w.s);
    std::fclose(f);
    return loadmessage(res, path).all();
}
