// xerrors: Xlib's errors answered so that none of them ends the process.
//
// Any X client may destroy our window (a window manager's kill, a script); SDL's
// requests on it then fail with BadWindow, and Xlib's default handler would end the
// process over what is only the window closed. Errors about our window therefore
// count as the window closed (xwindowgone); every other error goes on to the
// handler installed before.
//
// A connection that breaks (the X server ended) is fatal to Xlib, and its handler
// must not return. Ours calls the lost function given, then parks the thread that
// met the break for good, so the run thread ends the run in its own way.
#pragma once

// Installs both handlers, once, before SDL opens its connections.
void watchxerrors(void (*lost)(void* arg), void* arg);
void xwindowopen(unsigned long id);  // our window, as X knows it
void xwindowclosed();                // we closed it ourselves
bool xwindowgone();                  // it was destroyed under us
