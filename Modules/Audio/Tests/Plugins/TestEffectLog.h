#pragma once
// What the test effect plug-ins report to the test that made their units (their effect data).
#include <cstdint>

struct TestEffectLog
{
    int32_t creates;
    int32_t releases;
    int32_t processCalls;
    // The sum of the side-chain samples the last process call saw.
    float sideChainSum;
    uint32_t lastFlags;
    uint32_t lastHostVersion;
    void* lastAdditional;
};
