// nothreads: preloaded (LD_PRELOAD), it makes every thread start fail as the user's
// process limit would (EAGAIN), to show what a program does when it gets no thread.
#include <cerrno>

// Declared by hand: the types do not matter to the C linkage, and pthread.h's own
// declaration would not match a definition here.
extern "C" int pthread_create(void*, const void*, void* (*)(void*), void*)
{
    return EAGAIN;
}
