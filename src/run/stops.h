// stops: SIGINT and SIGTERM, caught and remembered, for hosts to hand on as events.
//
// catchstops installs the handlers (once, before a host opens); the handler only
// records the signal and makes stopfd readable, so a host waiting for input wakes.
// readinput is the wait of the hosts that read standard input.
#pragma once

void catchstops();
int stopsignal();  // the signal that asked the run to end, or 0
int stopfd();      // becomes readable once a stop signal came; -1 before catchstops

// Waits up to timeout ms (-1: until something comes) for bytes on standard input
// or a stop signal, and reads what came into buf: the count, 0 if none. Sets eof
// once standard input has ended; from then on it waits for a stop signal only.
int readinput(unsigned char* buf, int cap, int timeout, bool& eof);
