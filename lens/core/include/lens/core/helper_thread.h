#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace lens {

/// A second thread that takes a share of a job, joined at the latest when it goes out of scope.
/// When the system will not start one, Running() is false and the caller does that share itself:
/// a refused thread costs time, never a result. Every job that splits its work (the fast mapping,
/// the ray trace, the magnification map) starts its helpers here, so that a refusal takes the same
/// path as choosing one thread.
class HelperThread {
public:
    template <class Work>
    explicit HelperThread(Work&& work)
    {
        try {
            thread_ = std::jthread(std::forward<Work>(work));
        } catch (const std::system_error&) {
            // Not started: Running() says so.
        }
    }

    bool Running() const { return thread_.joinable(); }

    /// Waits for the share to be done; nothing to wait for when it never started.
    void Join()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::jthread thread_;
};

}  // namespace lens
