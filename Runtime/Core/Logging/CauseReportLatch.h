#pragma once
// Remembers that a message about a lasting cause on one object was logged, so that a path run at
// every frame says it once for as long as the cause stays, and again once the cause has gone and
// come back or another cause (another key, such as the instance id of the object named in the
// text) took its place. Safe to raise and clear from job threads; a copied object starts
// unreported.
#include <atomic>
#include <cstdint>

class CauseReportLatch
{
public:
    CauseReportLatch() = default;
    CauseReportLatch(const CauseReportLatch&) {}
    CauseReportLatch& operator=(const CauseReportLatch&)
    {
        m_ReportedKey.store(kNothingReported, std::memory_order_relaxed);
        return *this;
    }

    // True when the cause `key` (not 0) is not the one last reported: the caller logs then.
    bool Raise(int32_t key = 1) { return m_ReportedKey.exchange(key, std::memory_order_relaxed) != key; }
    // The cause is gone; read before the write, as the path clears at every frame.
    void Clear()
    {
        if (m_ReportedKey.load(std::memory_order_relaxed) != kNothingReported)
            m_ReportedKey.store(kNothingReported, std::memory_order_relaxed);
    }

private:
    static const int32_t kNothingReported = 0;
    std::atomic<int32_t> m_ReportedKey{kNothingReported};
};
