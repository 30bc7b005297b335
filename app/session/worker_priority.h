#pragma once

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

/// Lowers the calling thread's priority below the window's, so that on a busy machine the frame
/// loop is not kept waiting for a core while a worker computes: the worker takes what the loop
/// leaves. Elsewhere it does nothing.
inline void YieldToTheWindow()
{
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
}
