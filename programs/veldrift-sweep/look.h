// look: the lines of earlier sweeps looked at without running anything.
//
//   --read FILE...  the lines of the files, those matching --where, to --output (or,
//                   when no summary or report is asked for, standard output), and
//                   their summaries and report page.
//   --show N FILE   line N's rule as a program file on standard output, started as
//                   --start and --picture say (those of the sweep that made it), or
//                   the program file it names.
#pragma once
#include "input.h"
#include "options.h"

failure look(const options& o);
failure show(const options& o);
