#include "worker_priority.h"

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

/// The nice value of a worker: the scheduler runs the loop (at 0) first whenever it is ready, and
/// the worker takes the cycles the loop leaves idle, yet keeps a share beside other programs.
constexpr int WorkerNice = 10;

}  // namespace

void LowerWorkerPriority()
{
#ifdef __linux__
    // On Linux a nice value belongs to one thread, and new threads inherit it. Lowering one's own
    // priority needs no privilege; should it fail, the worker runs as before.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WorkerNice);
#endif
}
