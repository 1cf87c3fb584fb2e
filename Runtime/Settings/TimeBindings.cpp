/*
 * Connects the script calls of the Time class, and Debug's build flag, to the native managers.
 * Small reader functions turn a TimeManager into a plain value, and two templates wrap readers and
 * setters with the lookup of the manager. Two macros pair the wrapped functions with their script
 * names in a table, which RegisterTimeBindings hands to the scripting runtime. The manager is
 * looked up on each call, so registration does not need it to exist.
 */
#include "Runtime/Settings/TimeBindings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// Scripts may read the clocks before the global managers are loaded (a static constructor): they
// then read zero rather than a missing manager.
template<class Value, Value (*Read)(const TimeManager&)>
Value ReadTimeManager()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Value() is 0 for the numbers and false for the flag.
    return time != nullptr ? Read(*time) : Value();
}

// Double clocks reach scripts as floats.
float Time(const TimeManager& t) { return float(t.GetCurTime()); }
float TimeSinceLevelLoad(const TimeManager& t) { return float(t.GetTimeSinceLevelLoad()); }
float DeltaTime(const TimeManager& t) { return t.GetDeltaTime(); }
float SmoothDeltaTime(const TimeManager& t) { return t.GetSmoothDeltaTime(); }
float UnscaledDeltaTime(const TimeManager& t) { return t.GetUnscaledDeltaTime(); }
float FixedUnscaledDeltaTime(const TimeManager& t) { return t.GetFixedUnscaledDeltaTime(); }
float FixedTime(const TimeManager& t) { return float(t.GetFixedTime()); }
float UnscaledTime(const TimeManager& t) { return float(t.GetUnscaledTime()); }
float FixedUnscaledTime(const TimeManager& t) { return float(t.GetFixedUnscaledTime()); }
float FixedDeltaTime(const TimeManager& t) { return t.GetFixedDeltaTime(); }
float MaximumDeltaTime(const TimeManager& t) { return t.GetMaximumDeltaTime(); }
float MaximumParticleDeltaTime(const TimeManager& t) { return t.GetMaximumParticleDeltaTime(); }
float TimeScale(const TimeManager& t) { return t.GetTimeScale(); }
int32_t FrameCount(const TimeManager& t) { return t.GetFrameCount(); }
int32_t RenderedFrameCount(const TimeManager& t) { return t.GetRenderedFrameCount(); }
// Zero means that frames follow the clock instead of a capture rate.
int32_t CaptureFramerate(const TimeManager& t) { return t.GetCaptureFramerate(); }
// True from a StepFixedTime call that made a step until the call that finds none due.
bool InFixedTimeStep(const TimeManager& t) { return t.IsUsingFixedTimeStep(); }
// Reads the clock at the moment of the call, so two calls within one frame can differ.
float RealtimeSinceStartup(const TimeManager& t) { return float(t.GetRealtimeSinceStartup()); }

// Before the manager exists a setting has nowhere to go; it is dropped like any other refused value.
template<class Value, void (TimeManager::*Write)(Value)>
void WriteTimeManager(Value value)
{
    // Range checks stay in the manager's setters; a refused value leaves the setting as it was,
    // without telling the script.
    if (TimeManager* time = GetTimeManagerPtr())
        (time->*Write)(value);
}

// Each use creates a separate plain function, since the reader is a template argument. The cast to
// a bare pointer drops the signature, so Value has to match the type declared on the script side;
// the compiler cannot check that.
#define TIME_GETTER(name, Value, Read) \
    { "TovanEngine.Time::" name, reinterpret_cast<const void*>(&ReadTimeManager<Value, &Read>) }
// Write names a TimeManager method taking one Value and returning nothing; another signature does
// not compile.
#define TIME_SETTER(name, Value, Write) \
    { "TovanEngine.Time::" name, reinterpret_cast<const void*>(&WriteTimeManager<Value, &TimeManager::Write>) }

// The null pair marks the end of the table, so new entries go before it.
const InternalCallEntry kTimeCalls[] = {
    TIME_GETTER("get_time", float, Time),
    TIME_GETTER("get_timeSinceLevelLoad", float, TimeSinceLevelLoad),
    TIME_GETTER("get_deltaTime", float, DeltaTime),
    TIME_GETTER("get_smoothDeltaTime", float, SmoothDeltaTime),
    TIME_GETTER("get_unscaledDeltaTime", float, UnscaledDeltaTime),
    TIME_GETTER("get_fixedUnscaledDeltaTime", float, FixedUnscaledDeltaTime),
    TIME_GETTER("get_fixedTime", float, FixedTime),
    TIME_GETTER("get_unscaledTime", float, UnscaledTime),
    TIME_GETTER("get_fixedUnscaledTime", float, FixedUnscaledTime),
    TIME_GETTER("get_fixedDeltaTime", float, FixedDeltaTime),
    TIME_GETTER("get_maximumDeltaTime", float, MaximumDeltaTime),
    TIME_GETTER("get_maximumParticleDeltaTime", float, MaximumParticleDeltaTime),
    TIME_GETTER("get_timeScale", float, TimeScale),
    TIME_GETTER("get_frameCount", int32_t, FrameCount),
    TIME_GETTER("get_renderedFrameCount", int32_t, RenderedFrameCount),
    TIME_GETTER("get_captureFramerate", int32_t, CaptureFramerate),
    TIME_GETTER("get_inFixedTimeStep", bool, InFixedTimeStep),
    TIME_GETTER("get_realtimeSinceStartup", float, RealtimeSinceStartup),
    TIME_SETTER("set_timeScale", float, SetTimeScale),
    TIME_SETTER("set_fixedDeltaTime", float, SetFixedDeltaTime),
    TIME_SETTER("set_maximumDeltaTime", float, SetMaximumDeltaTime),
    TIME_SETTER("set_maximumParticleDeltaTime", float, SetMaximumParticleDeltaTime),
    TIME_SETTER("set_captureFramerate", int32_t, SetCaptureFramerate),
    {nullptr, nullptr},
};
#undef TIME_GETTER
#undef TIME_SETTER

// Whether this build was made for debugging; false before the build settings are loaded.
bool Debug_get_isDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // The null test comes first and keeps the flag from being read through a missing object.
    return settings != nullptr && settings->isDebugBuild;
}

const InternalCallEntry kDebugBuildCalls[] = {
    { "TovanEngine.Debug::get_isDebugBuild", reinterpret_cast<const void*>(Debug_get_isDebugBuild) },
    {nullptr, nullptr},
};
} // namespace

void RegisterTimeBindings()
{
    // Both tables are static constants, so their entries stay valid for the whole run.
    RegisterInternalCallBlock(kTimeCalls);
    RegisterInternalCallBlock(kDebugBuildCalls);
}
