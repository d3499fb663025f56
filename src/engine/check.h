// check: the engine's invariants, asserted in the checking build (-DVELDRIFT_CHECK=ON,
// on in the sanitize preset) and compiled away otherwise.
//
//   echeck(cond)   aborts with the file, line and condition when cond is false
//   checking       true in the checking build, for checks that cost a loop: write
//                  `if constexpr (checking)` around them so they vanish otherwise
#pragma once

#ifdef VELDRIFT_CHECK
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void checkfailed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: engine check failed: %s\n", file, line, what);
    std::abort();
}
#define echeck(cond) ((cond) ? (void)0 : checkfailed(#cond, __FILE__, __LINE__))
inline constexpr bool checking = true;
#else
#define echeck(cond) ((void)0)
inline constexpr bool checking = false;
#endif
