/*
 * Keeps the game's clocks: a dynamic one that Update moves once per frame and a fixed one that
 * StepFixedTime moves in equal steps until it has caught up. m_ActiveClock is a copy of whichever
 * of the two is current. A frame calls Update first and then StepFixedTime until it returns false,
 * which makes the dynamic clock active again. Real time comes through a replaceable clock that the
 * frame rate limiter also sleeps on. The settings are stored as four floats, while the full
 * running state can be written to a binary record and read back.
 */
#include "Runtime/Settings/TimeManager.h"
#include <cmath>
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Shaders/ShaderTimeParams.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/CachedWriter.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(TimeManager, {.persistentTypeID = 5})

namespace
{
// Keeps the step above zero, so that 1 / step stays finite (at most about 10000) and the fixed
// loop moves forward.
const float kMinimumFixedDeltaTime = 0.0001f;
const float kMaximumFixedDeltaTime = 10.0f;
const float kDefaultFixedDeltaTime = 0.02f;
const float kDefaultMaximumDeltaTime = 1.0f / 3.0f;
const float kDefaultMaximumParticleDeltaTime = 0.03f;
const float kMaximumTimeScale = 100.0f;
const float kFirstFrameDeltaTime = 0.02f;
// Used when the clock has barely moved or has gone backwards, so that game time still advances at
// a non-zero time scale.
const float kMinimumFrameAdvance = 0.00001f;
const float kSmoothingFactor = 0.2f;
// Frames finishing this close to the last one count as simultaneous.
const double kSimultaneousFrames = 0.000001;
// Taken off the frame budget so that the wait ends a little early rather than late.
const double kFrameBudgetMargin = 0.0001;
const int kClockReadingsBeforeStallCheck = 1000;
// Times in a received record beyond this (about 136 years) are absurd: the fixed step would no
// longer move a clock of that size, and the fixed loop would never end.
const double kLargestRecordedTime = 4294967296.0;

double PlatformNow(void*)
{
    return GetTimeSinceStartup();
}

void PlatformSleep(double seconds, void*)
{
    Thread::Sleep(seconds);
}

// Shared by the whole process: game time and the limiter both read and sleep through this table.
TimeManagerClock s_Clock = {&PlatformNow, &PlatformSleep, nullptr};

double Now()
{
    return s_Clock.now(s_Clock.user);
}

// NaN fails both comparisons and would come back unchanged, so callers check for finite values
// first.
float ClampFixedDeltaTime(float value)
{
    return value < kMinimumFixedDeltaTime ? kMinimumFixedDeltaTime : (value > kMaximumFixedDeltaTime ? kMaximumFixedDeltaTime : value);
}

// The size limit matters as well as finiteness. At 4294967296 neighbouring doubles are about
// 0.00000095 apart, so even the smallest step of 0.0001 still moves the clock.
bool IsFiniteClock(const ClockState& clock)
{
    return std::isfinite(clock.time) && std::isfinite(clock.lastTime) && std::isfinite(clock.unscaledTime) && std::isfinite(clock.deltaTime) &&
           std::isfinite(clock.unscaledDeltaTime) && std::isfinite(clock.smoothDeltaTime) && std::isfinite(clock.smoothingWeight) &&
           std::isfinite(clock.inverseDeltaTime) && std::fabs(clock.time) <= kLargestRecordedTime &&
           std::fabs(clock.lastTime) <= kLargestRecordedTime && std::fabs(clock.unscaledTime) <= kLargestRecordedTime;
}

// Three doubles and five floats make 44 bytes. ReadClock has to read the same fields in the same
// order, or what follows in the record shifts.
void WriteClock(CachedWriter& writer, const ClockState& clock)
{
    writer.Write(clock.time);
    writer.Write(clock.lastTime);
    writer.Write(clock.unscaledTime);
    writer.Write(clock.deltaTime);
    writer.Write(clock.unscaledDeltaTime);
    writer.Write(clock.smoothDeltaTime);
    writer.Write(clock.smoothingWeight);
    writer.Write(clock.inverseDeltaTime);
}

void ReadClock(CachedReader& reader, ClockState& clock)
{
    reader.Read(clock.time);
    reader.Read(clock.lastTime);
    reader.Read(clock.unscaledTime);
    reader.Read(clock.deltaTime);
    reader.Read(clock.unscaledDeltaTime);
    reader.Read(clock.smoothDeltaTime);
    reader.Read(clock.smoothingWeight);
    reader.Read(clock.inverseDeltaTime);
}

// Bytes other than 0 and 1 are not bools; any non-zero byte reads as set.
bool ReadFlag(CachedReader& reader)
{
    uint8_t byte = 0;
    reader.Read(byte);
    return byte != 0;
}
}

// Origins a manager has already taken from the previous clock are not converted; ResetTime takes
// new ones from the new clock.
void SetTimeManagerClock(const TimeManagerClock& clock)
{
    s_Clock = clock;
}

void ResetTimeManagerClock()
{
    s_Clock = {&PlatformNow, &PlatformSleep, nullptr};
}

// A delta of 0.02 gives 50. A stopped frame with delta 0 gives 1 instead of a division by zero.
float CalculateInverseDeltaTime(float delta)
{
    return delta > 0.00001f ? 1.0f / delta : 1.0f;
}

// Without a manager the caller's values stay untouched.
void QueryShaderTimeValues(ShaderTimeValues& values)
{
    if (TimeManager* timeManager = GetTimeManagerPtr())
    {
        values.timeSinceLevelLoad = timeManager->GetTimeSinceLevelLoad();
        values.deltaTime = timeManager->GetDeltaTime();
        values.smoothDeltaTime = timeManager->GetSmoothDeltaTime();
    }
}

// Falls back to a manager with default settings when none is loaded, whereas GetTimeManagerPtr
// returns null and leaves the choice to the caller.
TimeManager& GetTimeManager()
{
    return ManagerOrDefaults(static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot)), "The time manager was asked for before it was loaded; its defaults are used.");
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
}

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // The step has to be set before ResetTime, which divides by it.
    m_FixedClock.deltaTime = kDefaultFixedDeltaTime;
    m_FixedClock.smoothDeltaTime = kDefaultFixedDeltaTime;
    ResetTime();
}

TimeManager::~TimeManager() = default;

// Restores the four stored settings and leaves the running clocks to ResetTime.
void TimeManager::Reset()
{
    Super::Reset();
    m_FixedClock.deltaTime = kDefaultFixedDeltaTime;
    m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    m_TimeScale = 1.0f;
    m_MaximumParticleDeltaTime = kDefaultMaximumParticleDeltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // A stored value that is not a number would pass any clamp; it falls back to its default.
    if (!std::isfinite(m_FixedClock.deltaTime))
        m_FixedClock.deltaTime = kDefaultFixedDeltaTime;
    if (!std::isfinite(m_MaximumDeltaTime))
        m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    if (!std::isfinite(m_MaximumParticleDeltaTime))
        m_MaximumParticleDeltaTime = kDefaultMaximumParticleDeltaTime;
    // A bad time scale goes back to 1 rather than to the nearest limit, unlike the other settings
    // here.
    if (!std::isfinite(m_TimeScale) || m_TimeScale < 0.0f || m_TimeScale > kMaximumTimeScale)
        m_TimeScale = 1.0f;
    // The step is clamped before the two maximums, because both are raised to at least its final
    // value. A step of 0.5 with a maximum of 0.1 gives a maximum of 0.5.
    m_FixedClock.deltaTime = ClampFixedDeltaTime(m_FixedClock.deltaTime);
    if (m_MaximumDeltaTime < m_FixedClock.deltaTime)
        m_MaximumDeltaTime = m_FixedClock.deltaTime;
    if (m_MaximumParticleDeltaTime < m_FixedClock.deltaTime)
        m_MaximumParticleDeltaTime = m_FixedClock.deltaTime;
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading fills in the step itself; the smoothed and inverse values that depend on it are
    // worked out here.
    ApplyFixedStepToClock();
}

void TimeManager::ApplyFixedStepToClock()
{
    m_FixedClock.smoothDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    // Read fresh at each call, while the clocks' unscaled time stays at the reading of the last
    // update.
    return Now() - m_StartupRealTime;
}

void TimeManager::ResetTime()
{
    // Fresh state plus a delta of 0.02 means that code reading the delta before the first advance
    // finds a usable value.
    m_DynamicClock = ClockState();
    m_DynamicClock.deltaTime = kFirstFrameDeltaTime;
    m_DynamicClock.unscaledDeltaTime = kFirstFrameDeltaTime;
    m_DynamicClock.inverseDeltaTime = 1.0f / kFirstFrameDeltaTime;

    // The fixed clock is cleared field by field, because its deltaTime is a setting that has to
    // survive.
    m_FixedClock.time = 0.0;
    m_FixedClock.lastTime = 0.0;
    m_FixedClock.unscaledTime = 0.0;
    m_FixedClock.unscaledDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;

    m_ActiveClock = m_DynamicClock;
    m_SkipNextAdvance = true;
    m_FirstFrame = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;
    m_LevelLoadOffset = 0.0;
    m_CaptureFramerate = 0;
    // One reading serves both origins, so game time and unscaled time start from the same instant.
    m_ZeroOffset = Now();
    m_StartupRealTime = m_ZeroOffset;
}

// Sets both flags: the next update stands still and the one after it advances by the set
// first-frame step, so loading time stays out of game time. The offset cancels the time so far; a
// load at 0.07 stores -0.07, and the level clock starts at 0.
void TimeManager::LevelLoaded()
{
    m_SkipNextAdvance = true;
    m_FirstFrame = true;
    m_LevelLoadOffset = -m_DynamicClock.time;
}

void TimeManager::SkipPauseGap()
{
    // The next measured frame moves by 0.02 times the time scale, however long the pause was, and
    // smoothing starts anew after it.
    m_FirstFrame = true;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;
    // A suspended manager still counts frames, but its clocks stand still.
    if (m_Suspended)
        return;

    double now = Now();
    double real = now - m_StartupRealTime;
    // Subtracted in double before narrowing, so small deltas survive a long uptime. This delta is
    // not clamped, and it is updated even in a frame that game time skips.
    m_DynamicClock.unscaledDeltaTime = float(real - m_DynamicClock.unscaledTime);
    m_DynamicClock.unscaledTime = real;

    double old = m_DynamicClock.time;
    double next;
    if (m_CaptureFramerate > 0)
    {
        // Real time plays no part here: a rate of 50 at time scale 0.5 advances by 0.01.
        next = old + double(m_TimeScale * (1.0f / float(m_CaptureFramerate)));
        // This frame stands for the one a level load skips: left set, the first frame after
        // capturing ends would stand still with the last capture step as its delta time.
        m_SkipNextAdvance = false;
    }
    else if (m_SkipNextAdvance)
    {
        // Returning here leaves the game time, its delta and m_ZeroOffset alone. ResetTime and
        // LevelLoaded set m_FirstFrame as well, so the following update does not measure the long
        // gap either.
        m_SkipNextAdvance = false;
        return;
    }
    else if (m_FirstFrame)
        next = old + double(kFirstFrameDeltaTime * m_TimeScale);
    else
    {
        // m_ZeroOffset is the clock reading at which game time would have been 0, so candidate is
        // the time reached at normal speed. At scale 1 it is taken as it is, which avoids rounding
        // through float; other scales multiply the elapsed part.
        double candidate = now - m_ZeroOffset;
        double elapsed = candidate - old;
        if (elapsed > double(m_MaximumDeltaTime))
            next = old + double(m_MaximumDeltaTime * m_TimeScale);
        else if (elapsed < double(kMinimumFrameAdvance))
            next = old + double(kMinimumFrameAdvance * m_TimeScale);
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            next = candidate;
        else
            next = old + double(float(elapsed) * m_TimeScale);
    }

    m_DynamicClock.lastTime = old;
    m_DynamicClock.time = next;
    // Taken from the two times rather than from the clock, so the delta matches what game time
    // really moved after clamping and scaling.
    m_DynamicClock.deltaTime = float(next - old);
    m_DynamicClock.inverseDeltaTime = CalculateInverseDeltaTime(m_DynamicClock.deltaTime);
    // The next frame measures from here, so a clamped gap is not carried forward.
    m_ZeroOffset = now - next;

    // The weight grows from 0 to 0.2, 0.36 and 0.488, so the newest frame's share falls from 1 to
    // 0.56 and 0.41 and settles towards 0.2. Early frames are thus averaged without a pull towards
    // an empty start value.
    m_DynamicClock.smoothingWeight = m_DynamicClock.smoothingWeight * (1.0f - kSmoothingFactor) + kSmoothingFactor;
    float share = kSmoothingFactor / m_DynamicClock.smoothingWeight;
    m_DynamicClock.smoothDeltaTime = m_DynamicClock.deltaTime * share + m_DynamicClock.smoothDeltaTime * (1.0f - share);

    m_ActiveClock = m_DynamicClock;
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        // Gives the next frame a share of 1 again, so the made-up first-frame delta drops out of
        // the smoothed value.
        m_DynamicClock.smoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixedTime()
{
    double next = m_FixedClock.time + double(m_FixedClock.deltaTime);
    if (next > m_DynamicClock.time && !m_FirstFixedStep)
    {
        m_ActiveClock = m_DynamicClock;
        m_InFixedStep = false;
        return false;
    }

    // The first step after a reset runs without moving the clock, so fixed updates begin at time
    // 0.
    m_FixedClock.lastTime = m_FixedClock.time;
    if (!m_FirstFixedStep)
        m_FixedClock.time = next;
    // At scale 0 the division below is impossible, so the unscaled values keep their last state.
    if (m_TimeScale != 0.0f)
    {
        // Converts the distance to the dynamic clock into real seconds. At scale 2, with dynamic
        // time 10, unscaled time 5 and fixed time 9, this gives (9 - 10) / 2 + 5 = 4.5.
        double unscaled = (m_FixedClock.time - m_DynamicClock.time) / double(m_TimeScale) + m_DynamicClock.unscaledTime;
        m_FixedClock.unscaledDeltaTime = float(unscaled - m_FixedClock.unscaledTime);
        m_FixedClock.unscaledTime = unscaled;
    }
    m_ActiveClock = m_FixedClock;
    m_InFixedStep = true;
    m_FirstFixedStep = false;
    return true;
}

// Answers the question StepFixedTime asks, without moving a clock or changing the active one.
bool TimeManager::IsFixedStepDue() const
{
    if (m_FixedClock.time + double(m_FixedClock.deltaTime) <= m_DynamicClock.time)
        return true;
    return m_FirstFixedStep;
}

// Waits until the frame has used up its share of the target rate, and records when it ended.
// Frames that are late or unlimited return at once and restart the measurement from the current
// reading.
void TimeManager::LimitFrameRate(float targetFrameRate)
{
    double now = Now();
    // Written as a negation so that NaN counts as no limit, like zero and negative rates.
    if (!(targetFrameRate > 0.0f))
    {
        m_LastFrameEnd = Now();
        return;
    }
    // In double: after days of uptime single precision cannot tell frames apart, and every
    // frame would look simultaneous.
    if (std::fabs(now - m_LastFrameEnd) <= kSimultaneousFrames && IsHumanControllingUs())
    {
        m_LastFrameEnd = Now();
        return;
    }
    // At 60 frames per second this is 0.0165667 seconds. From about 10000 upwards the margin uses
    // up the budget, and the next test returns without waiting.
    double budget = 1.0 / double(targetFrameRate) - kFrameBudgetMargin;
    if (now - m_LastFrameEnd >= budget)
    {
        m_LastFrameEnd = Now();
        return;
    }

    // A sleep may end early, so it covers the bulk of the wait and the loop below reads the clock
    // for the rest.
    s_Clock.sleep(budget - (now - m_LastFrameEnd), s_Clock.user);
    double stallReference = Now();
    for (;;)
    {
        double reading = stallReference;
        for (int i = 0; i < kClockReadingsBeforeStallCheck; ++i)
        {
            reading = Now();
            if (reading - m_LastFrameEnd >= budget)
            {
                // From the planned end, not the reading, so no drift builds up.
                m_LastFrameEnd += budget;
                return;
            }
        }
        // If 1000 readings end on the value they started from, the clock is taken as stopped.
        // Otherwise the last reading becomes the reference for another round.
        if (reading == stallReference)
        {
            // The clock has stopped; waiting on would hang the player.
            m_LastFrameEnd = Now();
            return;
        }
        stallReference = reading;
    }
}

void TimeManager::SetFixedDeltaTime(float value)
{
    if (!std::isfinite(value))
        return;
    float step = ClampFixedDeltaTime(value);
    m_FixedClock.deltaTime = step;
    m_FixedClock.smoothDeltaTime = step;
    // Keeps the frame maximum at or above the step, as CheckConsistency does; the particle maximum
    // is not adjusted here.
    if (m_MaximumDeltaTime < step)
        m_MaximumDeltaTime = step;
    m_FixedClock.inverseDeltaTime = 1.0f / step;
}

void TimeManager::SetMaximumDeltaTime(float value)
{
    // Infinity would pass the comparison below and switch off the clamp on long frames.
    if (!std::isfinite(value))
        return;
    m_MaximumDeltaTime = value > m_FixedClock.deltaTime ? value : m_FixedClock.deltaTime;
}

void TimeManager::SetMaximumParticleDeltaTime(float value)
{
    if (!std::isfinite(value))
        return;
    m_MaximumParticleDeltaTime = value > m_FixedClock.deltaTime ? value : m_FixedClock.deltaTime;
}

void TimeManager::SetTimeScale(float value)
{
    // NaN fails both comparisons, so it ends in the error branch and the old scale stays.
    if (value >= 0.0f && value <= kMaximumTimeScale)
        m_TimeScale = value;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

// The order and widths of these writes are the record's format, 197 bytes with each flag as one
// byte. ReadFrameState has to be changed together with it.
void TimeManager::WriteFrameState(CachedWriter& writer) const
{
    writer.Write(uint8_t(m_SkipNextAdvance));
    writer.Write(uint8_t(m_FirstFrame));
    writer.Write(uint8_t(m_FirstFixedStep));
    writer.Write(m_FrameCount);
    writer.Write(m_RenderedFrameCount);
    writer.Write(m_Reserved);
    writer.Write(m_CaptureFramerate);
    writer.Write(m_ZeroOffset);
    writer.Write(m_StartupRealTime);
    writer.Write(m_LevelLoadOffset);
    writer.Write(uint8_t(m_Suspended));
    writer.Write(uint8_t(m_InFixedStep));
    writer.Write(m_TimeScale);
    writer.Write(m_MaximumDeltaTime);
    writer.Write(m_MaximumParticleDeltaTime);
    writer.Write(m_LastFrameEnd);
    WriteClock(writer, m_DynamicClock);
    WriteClock(writer, m_FixedClock);
    WriteClock(writer, m_ActiveClock);
}

FrameStateResult TimeManager::ReadFrameState(CachedReader& reader)
{
    // Read into a copy: the record is applied whole or not at all.
    struct
    {
        bool skipNextAdvance, firstFrame, firstFixedStep, suspended, inFixedStep;
        int32_t frameCount, renderedFrameCount, reserved, captureFramerate;
        double zeroOffset, startupRealTime, levelLoadOffset, lastFrameEnd;
        float timeScale, maximumDeltaTime, maximumParticleDeltaTime;
        ClockState dynamicClock, fixedClock, activeClock;
    } record;
    record.skipNextAdvance = ReadFlag(reader);
    record.firstFrame = ReadFlag(reader);
    record.firstFixedStep = ReadFlag(reader);
    reader.Read(record.frameCount);
    reader.Read(record.renderedFrameCount);
    reader.Read(record.reserved);
    reader.Read(record.captureFramerate);
    reader.Read(record.zeroOffset);
    reader.Read(record.startupRealTime);
    reader.Read(record.levelLoadOffset);
    record.suspended = ReadFlag(reader);
    record.inFixedStep = ReadFlag(reader);
    reader.Read(record.timeScale);
    reader.Read(record.maximumDeltaTime);
    reader.Read(record.maximumParticleDeltaTime);
    reader.Read(record.lastFrameEnd);
    ReadClock(reader, record.dynamicClock);
    ReadClock(reader, record.fixedClock);
    ReadClock(reader, record.activeClock);

    // Checked before the values are looked at, since after a short read some fields may hold
    // nothing from the record.
    if (reader.IsOutOfBounds())
    {
        ErrorString("The received frame state ends early; the clocks are left as they were");
        return FrameStateResult::kTruncated;
    }
    // Values that are not finite refuse the whole record, while finite settings outside their
    // limits are clamped further down.
    bool finite = std::isfinite(record.zeroOffset) && std::isfinite(record.startupRealTime) && std::isfinite(record.levelLoadOffset) &&
                  std::isfinite(record.lastFrameEnd) && std::isfinite(record.timeScale) && std::isfinite(record.maximumDeltaTime) &&
                  std::isfinite(record.maximumParticleDeltaTime) && IsFiniteClock(record.dynamicClock) &&
                  IsFiniteClock(record.fixedClock) && IsFiniteClock(record.activeClock);
    if (!finite)
    {
        ErrorString("The received frame state holds invalid times; the clocks are left as they were");
        return FrameStateResult::kInvalidValue;
    }

    // Nothing can fail from here on, so the manager does not end up with half a record.
    m_SkipNextAdvance = record.skipNextAdvance;
    m_FirstFrame = record.firstFrame;
    m_FirstFixedStep = record.firstFixedStep;
    m_FrameCount = record.frameCount;
    m_RenderedFrameCount = record.renderedFrameCount;
    m_Reserved = record.reserved;
    m_CaptureFramerate = record.captureFramerate;
    m_ZeroOffset = record.zeroOffset;
    m_StartupRealTime = record.startupRealTime;
    m_LevelLoadOffset = record.levelLoadOffset;
    m_Suspended = record.suspended;
    m_InFixedStep = record.inFixedStep;
    m_LastFrameEnd = record.lastFrameEnd;
    m_DynamicClock = record.dynamicClock;
    m_FixedClock = record.fixedClock;
    m_ActiveClock = record.activeClock;

    // The settings go through the same rules as the setters.
    m_TimeScale = record.timeScale < 0.0f ? 0.0f : (record.timeScale > kMaximumTimeScale ? kMaximumTimeScale : record.timeScale);
    // Clamped first, because the two maximums and the earliest fixed time below are worked out
    // from this step.
    m_FixedClock.deltaTime = ClampFixedDeltaTime(m_FixedClock.deltaTime);
    m_MaximumDeltaTime = record.maximumDeltaTime > m_FixedClock.deltaTime ? record.maximumDeltaTime : m_FixedClock.deltaTime;
    m_MaximumParticleDeltaTime = record.maximumParticleDeltaTime > m_FixedClock.deltaTime ? record.maximumParticleDeltaTime : m_FixedClock.deltaTime;
    // A fixed clock far behind the dynamic one would make one frame run countless fixed steps.
    double earliestFixedTime = m_DynamicClock.time - double(m_MaximumDeltaTime) - double(m_FixedClock.deltaTime);
    // With a dynamic time of 100, a maximum of 1/3 and a step of 0.02, the fixed clock is moved up
    // to about 99.647 at the earliest, which leaves some 17 steps to catch up.
    if (m_FixedClock.time < earliestFixedTime)
        m_FixedClock.time = earliestFixedTime;
    return FrameStateResult::kApplied;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The stored form is these four floats in this order. Of the fixed clock only the step is
    // kept; the values derived from it are rebuilt in AwakeFromLoad.
    transfer.Transfer(m_FixedClock.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleDeltaTime, "Maximum Particle Timestep");
}

IMPLEMENT_TRANSFERS(TimeManager)
