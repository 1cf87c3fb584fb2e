/*
 * Records which kit operations were called and makes chosen ones fail on request. Public entry
 * points pass through EnterOperation, which logs the operation and then consumes the skip and
 * fault counters that the inject functions set for it. The state is process-wide and atomic with
 * relaxed ordering, so counters are exact but imply no order between each other.
 */
#include "Modules/Substance/Kit/Internal/KitDiagnostics.h"
#include <atomic>

namespace
{
constexpr uint32_t kTraceCapacity = 4096;
std::atomic<uint32_t> s_TraceCount{0};
std::atomic<uint32_t> s_Trace[kTraceCapacity];
std::atomic<uint32_t> s_FaultStatus[kKitOpCount];
std::atomic<uint32_t> s_FaultCount[kKitOpCount];
std::atomic<uint32_t> s_FaultSkip[kKitOpCount];
} // namespace

namespace skit
{
SubstanceKitStatus EnterOperation(SubstanceKitOperation operation)
{
    // The counter runs on past the capacity; later calls are counted but not stored, and readers
    // clamp the count.
    const uint32_t slot = s_TraceCount.fetch_add(1, std::memory_order_relaxed);
    if (slot < kTraceCapacity)
        s_Trace[slot].store(operation, std::memory_order_relaxed);
    uint32_t skip = s_FaultSkip[operation].load(std::memory_order_relaxed);
    while (skip != 0)
    {
        // A failed exchange reloads skip, so racing calls each use up one unit. With skip 2 and
        // count 1, calls one and two pass, the third fails and the fourth passes.
        if (s_FaultSkip[operation].compare_exchange_weak(skip, skip - 1, std::memory_order_relaxed))
            return kSubstanceKitOk;
    }
    uint32_t left = s_FaultCount[operation].load(std::memory_order_relaxed);
    while (left != 0)
    {
        if (s_FaultCount[operation].compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return s_FaultStatus[operation].load(std::memory_order_relaxed);
    }
    return kSubstanceKitOk;
}
} // namespace skit

extern "C" {
void substanceKitTraceReset() { s_TraceCount.store(0, std::memory_order_relaxed); }

uint32_t substanceKitTraceCount()
{
    const uint32_t count = s_TraceCount.load(std::memory_order_relaxed);
    return count < kTraceCapacity ? count : kTraceCapacity;
}

uint32_t substanceKitTraceEntry(uint32_t i)
{
    // kKitOpCount is no operation, so it marks an index past the recorded entries.
    return i < substanceKitTraceCount() ? s_Trace[i].load(std::memory_order_relaxed) : uint32_t(kKitOpCount);
}

void substanceKitInjectFault(uint32_t operation, SubstanceKitStatus status, uint32_t count) { substanceKitInjectFaultAfter(operation, 0, status, count); }

void substanceKitInjectFaultAfter(uint32_t operation, uint32_t skip, SubstanceKitStatus status, uint32_t count)
{
    if (operation >= kKitOpCount)
        return;
    // Injecting the ok status disarms the operation, whatever counts are given.
    s_FaultSkip[operation].store(status == kSubstanceKitOk ? 0 : skip, std::memory_order_relaxed);
    s_FaultStatus[operation].store(status, std::memory_order_relaxed);
    s_FaultCount[operation].store(status == kSubstanceKitOk ? 0 : count, std::memory_order_relaxed);
}

void substanceKitClearFaults()
{
    for (uint32_t i = 0; i < kKitOpCount; ++i)
    {
        s_FaultCount[i].store(0, std::memory_order_relaxed);
        s_FaultSkip[i].store(0, std::memory_order_relaxed);
    }
}
}
