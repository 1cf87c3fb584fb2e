#pragma once
// Automatic random seeds of particle systems come from one xorshift-128 generator seeded from the
// wall clock at start-up, so two systems created in one session get different seeds. The clock
// is a parameter so that a run can be reproduced.
#include <cstdint>
#include "Runtime/Math/Random.h"

using ParticleSeedClock = uint32_t (*)();

// Seconds of the wall clock, truncated to 32 bits.
uint32_t ParticleSeedWallClock();

class ParticleSeedGenerator
{
public:
    explicit ParticleSeedGenerator(ParticleSeedClock clock = &ParticleSeedWallClock) { InitState(m_State, clock()); }
    uint32_t Draw() { return RandomNext(m_State); }

private:
    RandomState m_State;
};
