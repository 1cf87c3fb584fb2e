/*
 * Builds session folder names by joining a stamp, taken from the clock and a shared counter, with
 * a hash of the header text.
 */
#include "Modules/CloudWebServices/SessionFolderName.h"
#include <atomic>
#include <ctime>
#include <xxhash.h>
#include "Runtime/Core/Text/Format.h"

namespace
{
// Taken by every handler's worker thread: one atomic step per stamp.
std::atomic<uint16_t> s_SessionStampCounter{0};
}

SessionStamp TakeSessionStampAt(uint32_t seconds)
{
    SessionStamp stamp;
    stamp.seconds = seconds;
    stamp.counter = s_SessionStampCounter.fetch_add(1, std::memory_order_relaxed);
    // Second 12 with counter 345 gives 1200345. The counter stays below 65536, so it cannot spill
    // into the seconds.
    stamp.stamp = uint64_t(seconds) * 100000u + stamp.counter;
    return stamp;
}

SessionStamp TakeSessionStamp() { return TakeSessionStampAt(uint32_t(time(nullptr))); }

uint32_t HashSessionHeader(const core::string& header) { return XXH32(header.c_str(), header.size(), kSessionHeaderHashSeed); }

core::string MakeSessionFolderName(uint64_t stamp, const core::string& header)
{
    return FormatString("%llu.%08x", static_cast<unsigned long long>(stamp), HashSessionHeader(header));
}
