// screenshot: Print Screen's picture, an indexed PNG in the current folder, that
// never replaces a file and never holds up the window.
//
// A picture taken at a given second is named veldrift-YYYYMMDD-HHMMSS.png, or
// veldrift-YYYYMMDD-HHMMSS-2.png, -3, ... when that name exists. It is written to a
// temporary file of its own in the same folder and then moved to the first free
// name in one step that fails if the name exists, so the file is complete under its
// name or not there, and an existing file of any kind (a FIFO too) is passed over
// without being opened, even one that appears meanwhile.
#pragma once
#include <ctime>
#include <memory>
#include <string>

#include "../../src/core/screen.h"

// The n-th name for a picture taken at when (n = 1: no number).
std::string shotname(const std::tm& when, int n);

struct shotresult {
    bool ok = false;
    std::string text;  // ok: the file's path; otherwise why it was not saved
};

// Saves s in folder as a picture taken at when. Waits for the file system.
shotresult saveshot(const screen& s, const std::string& folder, std::time_t when);

// Saves on a thread of its own, one picture at a time, so that a full disk or a
// folder that hangs (a network share) delays only the answer.
class shooter {
public:
    // A save still under way is abandoned: its temporary file is removed.
    ~shooter();
    // Starts saving s; "" or why it cannot (a save still under way, no thread).
    std::string take(const screen& s);
    // Once a save has ended: true, and what to tell the user.
    bool answer(std::string& note);

    struct job;

private:
    std::shared_ptr<job> busy;
};
