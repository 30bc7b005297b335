#pragma once

#include <chrono>
#include <functional>

/// What one pass of the animation loop does.
struct PassPlan {
    bool compose = true;  ///< compose the next frame, or hold the one on the surface
    std::chrono::nanoseconds sleep = std::chrono::milliseconds(1);  ///< before the events
};

/// Decides, pass by pass, what the animation loop does: compose or hold, and how long to sleep.
/// The loop itself stays a plain loop; pausing, stepping and pacing live here.
class RunPace {
public:
    using Clock = std::chrono::steady_clock;

    /// `now` reads the steady clock; a test passes its own.
    explicit RunPace(std::function<Clock::time_point()> now = &Clock::now);

    /// Asked at the start of every pass.
    PassPlan NextPass();

    /// Asked after a pass's events: whether the frame on the surface is held, so the loop leaves
    /// it uncleared.
    bool Holding() const;

    /// A run starts (Go).
    void RunStarting();

private:
    std::function<Clock::time_point()> now_;
};
