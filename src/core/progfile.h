// progfile: the loader of program files ("Turing machine initialization programs").
//
// loadprogram reads the text command by command until "end", applying each as soon
// as it is read: position, state and direction set the machine; table rows set its
// rules; pixel, block and line paint the screen. It returns what went wrong, and the
// caller prints it and decides how to end; the loader prints nothing and closes
// nothing.
//
// Reading rules (the file is DOS text on every platform):
//   - every CR byte is dropped wherever it stands; the first Ctrl-Z ends the text;
//   - words are runs of bytes other than space, tab, LF, VT, FF and CR;
//   - a number is an optionally signed decimal, kept as its low 16 bits
//     (65535 is -1, and so on for numbers of any length);
//   - a number that does not convert leaves its variable as it was, the command's
//     remaining numbers are not read, and reading goes on at the failing character
//     (a sign just before it is used up). The command still runs with the values
//     its variables hold. pixel, block and line share their five arguments, which
//     start at 0;
//   - a table row's state word is read as atol reads it, and must be 0..63 and begin
//     with a character from "0" to "6" (so state 7 is written 07); its colour must
//     be 0..63. Next state, colour written and turn are stored as read;
//   - a command or direction word longer than 39 bytes, or a state word longer than
//     19, is an error of its context; no more than that is ever held in memory.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "machine.h"
#include "screen.h"
#include "stopcheck.h"

// The three errors of the format; a read that failed (readerror: line1 gives the
// system's reason, line2 is empty); a load that stop ended (no message); and a file
// that openprogram could not open (notfound, which the loader never returns: see
// notfound() below).
enum class loadstatus { ok, badcommand, baddirection, badtable, readerror, stopped, notfound };

struct loadresult {
    loadstatus status = loadstatus::ok;
    std::string line1, line2;  // the two message lines, each with its "\n"; echoed words escaped
    long line = 0, column = 0;  // 1-based: where the word at which reading stopped begins
    int error = 0;              // readerror: the errno of the failed read
    bool ok() const { return status == loadstatus::ok; }
};

// stop is asked between commands, between table rows, and when a signal breaks a read
// off, with the line being read: true ends the load at once (loadstatus::stopped).

// Reads from the open stream fptr (left open) to its "end".
loadresult loadprogram(FILE* fptr, machine& m, screen& s, stopcheck stop = {});
// The same, from n bytes in memory.
loadresult loadprogram(const void* data, size_t n, machine& m, screen& s, stopcheck stop = {});

// Opens name for reading, or nullptr if it cannot be read as a file (missing,
// unreadable, a directory).
FILE* openprogram(const char* name);
// The outcome of a file that openprogram could not open, for loadmessage.
inline loadresult notfound()
{
    loadresult r;
    r.status = loadstatus::notfound;
    return r;
}

// What a program prints of a load that failed, with the program file's name: the
// message (the loader's two lines, or the one line of a file not found or a failed
// read) and, after an error of the format, where reading stopped as
// "NAME:LINE:COLUMN: here". A failed read stopped at no word, so it has no place.
// All three are empty when the load went well or was stopped.
struct loadtext {
    std::string line1, line2, here;  // each "" or one line with its "\n"; the name escaped
    std::string all() const { return line1 + line2 + here; }
};
loadtext loadmessage(const loadresult& r, std::string_view name);
