/*
 * Hands out the positions of a list one at a time until none is left unmeasured. A flag per
 * position and a count of the unset flags say what remains. Take walks cyclically from a cursor,
 * while TakeNear searches from a given position and leaves the cursor alone. Both claim through
 * MarkMeasured, which keeps flags and count in step.
 */
#include "lens/analysis/measurement_schedule.h"

#include <algorithm>

namespace lens {

void MeasurementSchedule::Reset(std::size_t size)
{
    measured_.assign(size, 0);
    remaining_ = size;
    next_ = 0;
}

void MeasurementSchedule::ContinueFrom(std::size_t index)
{
    next_ = index < measured_.size() ? index : 0;
}

bool MeasurementSchedule::MarkMeasured(std::size_t index)
{
    // A repeated index must not lower the count again, or Take would stop with positions still
    // unmeasured.
    if (index >= measured_.size() || measured_[index] != 0) {
        return false;
    }
    measured_[index] = 1;
    --remaining_;
    return true;
}

std::optional<std::size_t> MeasurementSchedule::Take()
{
    if (remaining_ == 0) {
        return std::nullopt;
    }
    // Some position is unmeasured, so the walk ends within one round.
    while (measured_[next_] != 0) {
        next_ = next_ + 1 == measured_.size() ? 0 : next_ + 1;
    }
    const std::size_t index = next_;
    MarkMeasured(index);
    next_ = next_ + 1 == measured_.size() ? 0 : next_ + 1;
    return index;
}

std::optional<std::size_t> MeasurementSchedule::TakeNear(std::size_t index, int direction)
{
    if (remaining_ == 0) {
        return std::nullopt;
    }
    // Something is unmeasured here, so the list is not empty and size() - 1 cannot wrap.
    const std::size_t from = std::min(index, measured_.size() - 1);
    const auto take = [this](std::size_t found) {
        MarkMeasured(found);
        return found;
    };
    // With five unmeasured positions and index 2, repeated calls give 2, 3, 4, 1, 0 upwards and 2,
    // 1, 0, 3, 4 downwards.
    if (direction >= 0) {
        for (std::size_t k = from; k < measured_.size(); ++k) {
            if (measured_[k] == 0) {
                return take(k);
            }
        }
        for (std::size_t k = from; k-- > 0;) {
            if (measured_[k] == 0) {
                return take(k);
            }
        }
    } else {
        for (std::size_t k = from + 1; k-- > 0;) {
            if (measured_[k] == 0) {
                return take(k);
            }
        }
        for (std::size_t k = from + 1; k < measured_.size(); ++k) {
            if (measured_[k] == 0) {
                return take(k);
            }
        }
    }
    return std::nullopt;  // not reached: some position is unmeasured
}

}  // namespace lens
