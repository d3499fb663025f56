// stops: SIGINT and SIGTERM, caught and remembered, for hosts to hand on as events.
//
// catchstops installs the handlers (once, before a host opens); the handler only
// records the signal and makes stopfd readable, so a host waiting for input wakes.
#pragma once
#include "../core/stopcheck.h"

void catchstops();
int stopsignal();  // the signal that asked the run to end, or 0
int stopfd();      // becomes readable once a stop signal came; -1 before catchstops

// Stops a load or a search once a stop signal came.
stopcheck signalstop();
