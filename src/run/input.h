// input: the wait of the hosts that read keys from standard input (headless, the
// terminal): bytes, or a stop signal, whichever comes first.
#pragma once

// Waits up to timeout ms (-1: until something comes) for bytes on standard input
// or a stop signal, and reads what came into buf: the count, 0 if none. Sets eof
// once standard input has ended; from then on it waits for a stop signal only.
int readinput(unsigned char* buf, int cap, int timeout, bool& eof);
