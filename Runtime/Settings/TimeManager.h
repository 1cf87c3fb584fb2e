#pragma once
// The player's clocks. Once per frame the frame-rate limiter holds the frame back, then the
// frame update advances the dynamic clock from real time (clamped, scaled and smoothed); the
// player loop then runs fixed steps while the fixed clock lags behind. Readers see the active
// clock: the fixed one during a fixed step, the dynamic one otherwise. Real time and sleeping
// come through a replaceable hook (tests install a fake clock).
// Threads: main thread only.
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Transfer/SerializeMacros.h"

struct ShaderTimeValues;

class CachedWriter;
class CachedReader;

struct ClockState
{
    double time = 0.0;
    double lastTime = 0.0;
    double unscaledTime = 0.0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;
    float inverseDeltaTime = 0.0f;
};

// Where the manager reads real time (seconds since start-up) and how it sleeps.
struct TimeManagerClock
{
    double (*now)(void* user);
    void (*sleep)(double seconds, void* user);
    void* user;
};
// The platform's clock and Thread::Sleep unless replaced.
void SetTimeManagerClock(const TimeManagerClock& clock);
void ResetTimeManagerClock();

enum class FrameStateResult
{
    kApplied,
    kTruncated,
    kInvalidValue,
};

// 1/delta, or 1 for a delta too small to invert.
float CalculateInverseDeltaTime(float delta);

class TimeManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)
public:
    static constexpr int kFrameStateSize = 197;

    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TimeManager() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Holds the calling thread until the frame may start; 0 or less means no limit.
    void LimitFrameRate(float targetFrameRate);
    virtual void Update();
    // One fixed step when one is due (true), else the dynamic clock becomes active again.
    [[nodiscard]] bool StepFixedTime();
    bool IsFixedStepDue() const;
    void ResetTime();
    void LevelLoaded();
    void SkipPauseGap();

    // Non-finite values are refused and leave the setting as it was.
    void SetFixedDeltaTime(float value);
    void SetMaximumDeltaTime(float value);
    void SetMaximumParticleDeltaTime(float value);
    // Outside 0..100 (or not a number) logs an error and keeps the old scale.
    void SetTimeScale(float value);
    void SetCaptureFramerate(int32_t rate) { m_CaptureFramerate = rate; }

    double GetCurTime() const { return m_ActiveClock.time; }
    float GetDeltaTime() const { return m_ActiveClock.deltaTime; }
    double GetUnscaledTime() const { return m_ActiveClock.unscaledTime; }
    float GetUnscaledDeltaTime() const { return m_ActiveClock.unscaledDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveClock.smoothDeltaTime; }
    float GetInverseDeltaTime() const { return m_ActiveClock.inverseDeltaTime; }
    double GetFixedTime() const { return m_FixedClock.time; }
    double GetFixedUnscaledTime() const { return m_FixedClock.unscaledTime; }
    float GetFixedUnscaledDeltaTime() const { return m_FixedClock.unscaledDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedClock.deltaTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveClock.time + m_LevelLoadOffset; }
    double GetRealtimeSinceStartup() const;
    // The clock reading at which real time started counting.
    double GetRealtimeOrigin() const { return m_StartupRealTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    bool IsUsingFixedTimeStep() const { return m_InFixedStep; }
    int32_t GetCaptureFramerate() const { return m_CaptureFramerate; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleDeltaTime; }
    double GetLastFrameEnd() const { return m_LastFrameEnd; }
    const ClockState& GetDynamicClock() const { return m_DynamicClock; }
    const ClockState& GetFixedClock() const { return m_FixedClock; }

    // The whole clock state as 197 packed bytes, for copying it to another machine.
    void WriteFrameState(CachedWriter& writer) const;
    // A record that ends early, or holds values no setter accepts (non-finite or absurd times),
    // is refused whole and changes nothing; the settings it carries are clamped like the
    // setters clamp them.
    [[nodiscard]] FrameStateResult ReadFrameState(CachedReader& reader);

private:
    void ApplyFixedStepToClock();

    ClockState m_FixedClock;
    ClockState m_DynamicClock;
    ClockState m_ActiveClock;
    bool m_SkipNextAdvance = false;
    bool m_FirstFrame = false;
    bool m_FirstFixedStep = false;
    int32_t m_FrameCount = 0;
    int32_t m_RenderedFrameCount = 0;
    int32_t m_Reserved = 0;
    int32_t m_CaptureFramerate = 0;
    double m_ZeroOffset = 0.0;
    double m_StartupRealTime = 0.0;
    double m_LevelLoadOffset = 0.0;
    bool m_Suspended = false;
    bool m_InFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumDeltaTime = 1.0f / 3.0f;
    float m_MaximumParticleDeltaTime = 0.03f;
    double m_LastFrameEnd = 0.0;
};

TimeManager& GetTimeManager();
TimeManager* GetTimeManagerPtr();
// The shader time values' clocks: the time since the level loaded and the two deltas; left as they
// are without a time manager.
void QueryShaderTimeValues(ShaderTimeValues& values);
