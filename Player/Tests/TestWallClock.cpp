/*
 * Parses the offset into a file-level variable, then registers a clock that adds it to the system
 * time on each call.
 */
#include "Player/Tests/TestWallClock.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>
#include "Modules/TovanConnect/AnalyticsInfo.h"

namespace
{
double s_OffsetSeconds = 0.0;

double OffsetWallClock(void*)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return double(now.tv_sec) + double(now.tv_usec) * 1e-6 + s_OffsetSeconds;
}
} // namespace

void InstallTestWallClock(int argc, char** argv)
{
    // Stops one short so that argv[i + 1] exists.
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "-test-wall-clock-offset") != 0)
            continue;
        char* end = nullptr;
        const double offset = std::strtod(argv[i + 1], &end);
        // Refuses empty text, trailing characters such as "60s", infinities and NaN.
        if (end == argv[i + 1] || *end != '\0' || !std::isfinite(offset))
            return;
        s_OffsetSeconds = offset;
        AnalyticsInfo::SetWallClock(&OffsetWallClock, nullptr);
        return;
    }
}
