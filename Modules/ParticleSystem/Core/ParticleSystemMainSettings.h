#pragma once
// The particle system's own stored settings: cycle length, playback speed, looping, start delay,
// simulation space, scaling and seeding. They are stored right after the component's fields and
// before the modules, in an order of their own; older stored versions are converted on a safe read.
#include <cstdint>
#include <type_traits>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/SerializeMacros.h"

class SafeBinaryRead;

class ParticleSystemMainSettings
{
public:
    static constexpr float kMinLengthInSec = 0.1f;
    static constexpr float kMaxLengthInSec = 100000.0f;
    static constexpr float kMaxSimulationSpeed = 100.0f;

    ParticleSystemMainSettings() { Reset(); }

    // The defaults; the custom simulation space is left as it is.
    void Reset();
    // Brings the values into their valid ranges; run after every transfer and script change.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve startDelay;
    float lengthInSec;
    float simulationSpeed;
    int32_t randomSeed;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    bool useUnscaledTime;
    bool useRigidbodyForVelocity;
    int32_t stopAction;
    int32_t moveWithTransform;
    int32_t scalingMode;
    PPtr<Transform> moveWithCustomTransform;
};

// Files that name the playback speed "speed" still load it; run once when the particle system
// class is set up.
void RegisterMainSettingsNameConversions();

// Advances a playback time by dt: a looping system wraps once per step (a step that passes two
// cycles leaves the time above the length until the next one), any other stops at the length.
void UpdatePlaybackTime(float& time, uint32_t& loopCount, const ParticleSystemMainSettings& settings, float dt);

template<class TransferFunction>
void ParticleSystemMainSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(lengthInSec);
    TRANSFER(simulationSpeed);
    TRANSFER(stopAction);
    TRANSFER(looping);
    TRANSFER(prewarm);
    TRANSFER(playOnAwake);
    TRANSFER(useUnscaledTime);
    TRANSFER(autoRandomSeed);
    TRANSFER(useRigidbodyForVelocity);
    transfer.Align();

    // Older layouts exist only in files read through their stored type tree; a field such a
    // file lacks keeps its present value.
    constexpr bool kConverts = std::is_same_v<TransferFunction, SafeBinaryRead>;

    // Before version 2 the start delay was a plain number.
    if (kConverts && transfer.IsVersionSmallerOrEqual(1))
    {
        float oldDelay = 0.0f;
        transfer.Transfer(oldDelay, "startDelay");
        if constexpr (kConverts)
            if (transfer.DidReadLastProperty())
                startDelay.Reset(kCurveModeConstant, oldDelay);
    }
    else
        TRANSFER(startDelay);
    transfer.Align();

    // Before version 5 the simulation space was "moves with the transform", the opposite sense.
    if (kConverts && transfer.IsVersionSmallerOrEqual(4))
    {
        bool oldMoves = false;
        transfer.Transfer(oldMoves, "moveWithTransform");
        if constexpr (kConverts)
            if (transfer.DidReadLastProperty())
                moveWithTransform = oldMoves ? 0 : 1;
    }
    else
        TRANSFER(moveWithTransform);
    transfer.Align();
    TRANSFER(moveWithCustomTransform);

    // Before version 2 the transform's scale applied in the way mode 2 names.
    if (kConverts && transfer.IsVersionSmallerOrEqual(1))
        scalingMode = 2;
    else
        TRANSFER(scalingMode);

    // Before version 4 a seed of 0 meant "pick one automatically".
    if (kConverts && transfer.IsVersionSmallerOrEqual(3))
    {
        int32_t oldSeed = 0;
        transfer.Transfer(oldSeed, "randomSeed");
        if constexpr (kConverts)
        {
            if (transfer.DidReadLastProperty())
            {
                autoRandomSeed = oldSeed == 0;
                randomSeed = oldSeed;
            }
        }
    }
    else
        TRANSFER(randomSeed);
}
