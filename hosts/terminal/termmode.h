// termmode: the terminal the view draws on, taken into the view's mode and given back.
//
// The view's mode is raw input, the alternate screen and the cursor hidden, from
// termtake to termgive. Whatever way the process goes, the terminal is put back:
// termgive, an exit, any signal that ends the process (put back, then the signal
// goes on as before). A stop (SIGTSTP) puts it back too, and the continue takes it
// again (termretaken says so, for the view to draw everything afresh). Until
// termkeysonly, Ctrl-C, Ctrl-Z and Ctrl-\ still make their signals, as DOS honoured
// Ctrl-C while it read a file; from then on they are keys.
//
// There is one such terminal per process, reachable from the signal handlers.
#pragma once
#include <cstddef>

// Whether the view can be drawn: standard input a terminal, and standard output one
// too or else the controlling terminal (veldrift f.tm | tee log draws there, and
// what is printed after the run goes to the pipe). Remembers the terminal's
// settings as it finds them.
bool termopen();
// Into the view's mode; false if it is in it already.
bool termtake();
void termgive();
// Ctrl-C and the like are keys from now on.
void termkeysonly();

bool termactive();   // in the view's mode now
bool termretaken();  // given back and taken again since the last call
bool termresized();  // resized since the last call (SIGWINCH)
int termfd();        // where the view is drawn
// Writes all of p to termfd; an error other than an interruption drops the rest.
// Async-signal-safe.
void termwrite(const char* p, size_t n);
