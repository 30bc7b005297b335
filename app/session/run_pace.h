#pragma once

#include <array>
#include <chrono>
#include <cstdint>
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

    /// The designed pace: compose, sleep 1 ms, no frame-rate control. Also the fastest.
    static constexpr int DesignedPace = 0;
    /// The largest frame rate a pace can be set to.
    static constexpr int MaxFramesPerSecond = 1000;
    /// The paces the speed keys step through, slowest first; the designed pace ends the list.
    static constexpr std::array<int, 7> ListedPaces{2, 10, 30, 60, 120, 240, DesignedPace};
    /// How long a held pass sleeps: short enough that events are handled promptly.
    static constexpr std::chrono::milliseconds HoldSleep{4};
    /// A pass this much later than its deadline, and at least a period late, was held up.
    static constexpr std::chrono::milliseconds HeldUp{50};

    /// `now` reads the steady clock; a test passes its own.
    explicit RunPace(std::function<Clock::time_point()> now = &Clock::now);

    /// Asked at the start of every pass.
    PassPlan NextPass();

    /// Asked after a pass's events: whether the frame on the surface is held, so the loop leaves
    /// it uncleared.
    bool Holding() const { return paused_ || dragging_; }

    /// A run starts (Go): it starts running, even if the one before was paused.
    void RunStarting();

    /// Frames per second the loop keeps, or DesignedPace (0). Clamped to 0..MaxFramesPerSecond.
    void SetFramesPerSecond(int framesPerSecond);
    int FramesPerSecond() const { return framesPerSecond_; }
    /// One step along ListedPaces; from a pace not in the list, to the next listed one in that
    /// direction. Each stops at the end of the list.
    void Slower();
    void Faster();

    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    /// The body is being dragged: the frame holds until the button is released.
    void SetDragging(bool dragging);

    /// Called after the pace or the pause state changed, for whoever shows them.
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    /// Orders paces from slowest to fastest; the designed pace is the fastest.
    static long long SpeedRank(int framesPerSecond);
    void Changed();
    std::chrono::nanoseconds SleepToNextDeadline();

    std::function<Clock::time_point()> now_;
    std::function<void()> onChange_;
    int framesPerSecond_ = DesignedPace;
    bool paused_ = false;
    bool dragging_ = false;
    /// Where the count of frames stands at the next composing pass.
    enum class Count { AtOnce, OnePeriodOn, Counting };
    Count count_ = Count::AtOnce;
    /// Deadlines are counted from `origin_` so that they do not drift by rounding: frame k is
    /// due at origin_ + k / framesPerSecond_ seconds.
    Clock::time_point origin_{};
    std::int64_t frames_ = 0;
};
