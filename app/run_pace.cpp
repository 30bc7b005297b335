#include "run_pace.h"

#include <utility>

RunPace::RunPace(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

PassPlan RunPace::NextPass()
{
    // The designed pace: every pass composes and sleeps 1 ms, with no frame-rate control.
    return {};
}

bool RunPace::Holding() const
{
    return false;
}

void RunPace::RunStarting() {}
