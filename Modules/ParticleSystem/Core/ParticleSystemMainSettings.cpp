/*
 * Gives the main settings their defaults, pulls loaded or scripted values back into range, and
 * steps the playback clock that those settings bound.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

void ParticleSystemMainSettings::Reset()
{
    startDelay.Reset(kCurveModeConstant, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    useRigidbodyForVelocity = true;
    stopAction = 0;
    moveWithTransform = 0;
    scalingMode = 1;
}

void ParticleSystemMainSettings::CheckConsistency()
{
    // Written so that NaN lands on the lower bound instead of passing both tests.
    lengthInSec = lengthInSec > kMaxLengthInSec ? kMaxLengthInSec : (lengthInSec >= kMinLengthInSec ? lengthInSec : kMinLengthInSec);
    if (!(startDelay.GetScalar() >= 0.0f))
        startDelay.SetScalar(0.0f);
    startDelay.CalculateIsOptimized();
    simulationSpeed = simulationSpeed > kMaxSimulationSpeed ? kMaxSimulationSpeed : (simulationSpeed >= 0.0f ? simulationSpeed : 0.0f);
    // Prewarm survives only on a looping system, and there it wipes the start delay, so the two
    // are never both in effect after this.
    if (!looping)
        prewarm = false;
    else if (prewarm)
        startDelay.Reset(kCurveModeConstant, 0.0f);
}

void UpdatePlaybackTime(float& time, uint32_t& loopCount, const ParticleSystemMainSettings& settings, float dt)
{
    time += dt;
    if (settings.looping)
    {
        // With a length of 5, a time of 4.9 and a dt of 0.3 the clock reads 5.2, wraps to 0.2 and
        // counts one loop; exactly 5.0 does not wrap yet.
        if (time > settings.lengthInSec)
        {
            time -= settings.lengthInSec;
            ++loopCount;
        }
    }
    else if (time > settings.lengthInSec)
        time = settings.lengthInSec;
}

void RegisterMainSettingsNameConversions()
{
    RegisterAllowNameConversion("ParticleSystem", "speed", "simulationSpeed");
}
