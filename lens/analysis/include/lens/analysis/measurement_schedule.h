#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lens {

/// Which positions of a light curve remain to be measured, and in what order: each once, from a
/// chosen starting point onward, wrapping around at the end, a budget of positions per call.
/// Positions are indices 0..Size()-1.
class MeasurementSchedule {
public:
    explicit MeasurementSchedule(std::size_t size = 0) { Reset(size); }

    /// Every one of `size` positions unmeasured, the next one 0.
    void Reset(std::size_t size);

    std::size_t Size() const { return measured_.size(); }
    std::size_t Remaining() const { return remaining_; }
    bool Complete() const { return remaining_ == 0; }
    bool Measured(std::size_t index) const { return measured_[index] != 0; }

    /// The next positions taken are `index` and those after it.
    void ContinueFrom(std::size_t index);
    /// Records `index` as measured out of turn; false when it already was.
    bool MarkMeasured(std::size_t index);
    /// The next unmeasured position in turn, now marked measured; none when all are.
    std::optional<std::size_t> Take();
    /// The unmeasured position nearest `index` in `direction` (+1 or -1; `index` itself first),
    /// else, once that side is done, the nearest on the other side: where a body at `index`
    /// moving that way comes next, before and after it turns. Now marked measured; none when all
    /// are. An `index` past the end counts as the last position.
    std::optional<std::size_t> TakeNear(std::size_t index, int direction);

    /// Takes up to `budget` positions in turn and calls measure(index) for each. Returns how
    /// many it took.
    template <class Measure>
    std::size_t TakeSome(std::size_t budget, Measure&& measure)
    {
        std::size_t taken = 0;
        for (; taken < budget; ++taken) {
            const std::optional<std::size_t> index = Take();
            if (!index) {
                break;
            }
            measure(*index);
        }
        return taken;
    }

private:
    std::vector<std::uint8_t> measured_;
    std::size_t remaining_ = 0;
    std::size_t next_ = 0;
};

}  // namespace lens
