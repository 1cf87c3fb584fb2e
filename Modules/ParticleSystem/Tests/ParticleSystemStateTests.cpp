// The runtime state's starting values and the queries of a culled system, which is not updated.
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include <gtest/gtest.h>

// Checks the state of a system that has never run: stopped, due for a restart, with an identity
// matrix and unit scale, so that it is usable before any transform update.
TEST(ParticleSystemState, StartsStoppedWithTheSeedZeroGenerator)
{
    ParticleSystemState state;
    EXPECT_EQ(state.playState, kParticleStopped);
    EXPECT_TRUE(state.needRestart);
    EXPECT_TRUE(state.supportsProcedural);
    EXPECT_EQ(state.random.z, 1812433254u);
    EXPECT_EQ(state.random.w, 1900727103u);
    EXPECT_EQ(state.localToWorld.Get(2, 2), 1.0f);
    EXPECT_EQ(state.emitterScale.y, 1.0f);
}

// A culled system gets no steps, so the queries work out its end from the clock. Culled at 10 with
// 1 s of cycle and 2 s of lifetime left, it ends at 13: 12.9 is still playing, 13.1 is stopped.
TEST(ParticleSystemState, CulledSystemFinishesWithoutBeingUpdated)
{
    ParticleSystemMainSettings settings;
    settings.looping = false;
    settings.lengthInSec = 5.0f;
    ParticleSystemState state;
    state.playState = kParticlePlaying;
    state.culled = true;
    state.cullTime = 10.0;
    state.time = 4.0f;  // 1 s of the cycle left
    const float startLifetime = 2.0f;

    struct Case
    {
        double now;
        bool playing;
    };
    for (Case c : {Case{12.9, true}, Case{13.1, false}})
    {
        EXPECT_EQ(IsParticleSystemPlaying(state, settings, startLifetime, c.now), c.playing) << c.now;
        EXPECT_EQ(IsParticleSystemStopped(state, settings, startLifetime, c.now), !c.playing) << c.now;
        // The emitting query gives the same answer as the playing one here, even at 12.9, after
        // the cycle itself ran out at 11.
        EXPECT_EQ(IsParticleSystemEmitting(state, settings, startLifetime, c.now), c.playing) << c.now;
    }

    // Looping never ends by itself; a stop lets the last particles die out.
    settings.looping = true;
    EXPECT_TRUE(IsParticleSystemPlaying(state, settings, startLifetime, 1000.0));
    // With a stop at 20 and a lifetime of 2, the last particles are gone by 22. At 21 the system
    // plays without emitting, and at 22.5 it has stopped.
    state.stopEmitting = true;
    state.stopTime = 20.0;
    EXPECT_FALSE(IsParticleSystemEmitting(state, settings, startLifetime, 21.0));
    EXPECT_TRUE(IsParticleSystemPlaying(state, settings, startLifetime, 21.0));
    EXPECT_TRUE(IsParticleSystemStopped(state, settings, startLifetime, 22.5));

    // Once the system is not culled its play state alone decides, however late the time asked for.
    state.culled = false;
    EXPECT_TRUE(IsParticleSystemPlaying(state, settings, startLifetime, 1e9)) << "only a culled system is worked out";
}
