#pragma once
// How a handler's dispatcher sends stored sessions: session type, batch size, expiry, pacing,
// the body keys, the two endpoints and the retry delays. The analytics service fills its own copy
// from its remote configuration and hands it to the handler.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

struct DispatchConfig
{
    DispatchConfig() : retryDelays(kMemDynamicArray) {}

    int32_t sessionType = 1;
    // 0: no limit.
    uint32_t maximumEventsPerRequest = 1;
    // 0: stored sessions never expire.
    uint32_t expirySeconds = 2592000;
    uint32_t maximumContinuousRequests = 20;
    uint32_t pauseSeconds = 60;
    core::string headerKey{"header", kMemString};
    core::string commonKey{"common", kMemString};
    core::string eventsKey{"events", kMemString};
    core::string typeOneUrl{kMemString};
    core::string otherTypesUrl{kMemString};
    dynamic_array<uint32_t> retryDelays;
};

struct CloudRequestHeader
{
    core::string name{kMemString};
    core::string value{kMemString};
};
