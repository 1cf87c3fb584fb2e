/*
 * Turns measured values into the fields of three analytics events and writes them as JSON. Callers
 * first fill an event from scene timings, start-up milestones or a frame histogram; WriteFields
 * then adds the event's own members after those of the base class. Every float that becomes an
 * integer passes a range test first, because converting an out-of-range value is undefined in C++.
 */
#include "Modules/PerformanceReporting/PerformanceEvents.h"
#include <algorithm>
#include "Modules/TovanAnalytics/Events/EventMemberWriters.h"
#include "Modules/TovanAnalytics/Events/FrameTimeHistogram.h"
#include "Runtime/Core/Encoding/Base64.h"
#include "Runtime/Scene/LoadSceneOperation.h"

namespace
{
uint64_t MillisecondsToMicroseconds(float milliseconds)
{
    // 16.5 ms becomes 16500, while anything under one microsecond becomes 0. The upper bound lies
    // just below 2^64, about 1.845e19.
    const float micro = milliseconds * 1000.0f;
    // NaN, negative and out-of-range values give 0 rather than undefined conversions.
    return micro >= 1.0f && micro < 1.8e19f ? uint64_t(micro) : 0u;
}

uint64_t SecondsToMicroseconds(double seconds)
{
    const double micro = seconds * 1000000.0;
    return micro >= 1.0 && micro < 1.8e19 ? uint64_t(micro) : 0u;
}

// Zero stands for a milestone that was not reached, so its member is left out instead of being
// reported as a time of 0.
void WriteIfRecorded(JSONWrite& writer, uint64_t value, const char* name)
{
    if (value != 0)
        WriteUInt64Member(writer, value, name);
}
} // namespace

SceneLoadingTimeEvent::SceneLoadingTimeEvent() : AnalyticsEvent("sceneLoadingTime", 0) {}

void SceneLoadingTimeEvent::SetValues(const char* name, const SceneLoadTimings& timings)
{
    // A null name is stored as an empty string, and the member is still written.
    sceneName = name != nullptr ? name : "";
    sceneIndex = timings.buildIndex;
    backgroundTime = MillisecondsToMicroseconds(timings.performMs);
    integrateTime = MillisecondsToMicroseconds(timings.integrateMs);
    timeSlicedIntegrateTime = MillisecondsToMicroseconds(timings.timeSlicedMs);
    totalTime = MillisecondsToMicroseconds(timings.totalMs);
}

void SceneLoadingTimeEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    WriteStringMember(writer, sceneName, "scene_name");
    WriteInt32Member(writer, sceneIndex, "scene_index");
    WriteUInt64Member(writer, backgroundTime, "background_time");
    WriteUInt64Member(writer, integrateTime, "integrate_time");
    WriteUInt64Member(writer, timeSlicedIntegrateTime, "ts_integrate_time");
    WriteUInt64Member(writer, totalTime, "total_time");
}

StartupTimeEvent::StartupTimeEvent() : AnalyticsEvent("startupTime", 1) {}

void StartupTimeEvent::SetGfxDone(double seconds) { gfxDone = SecondsToMicroseconds(seconds); }

void StartupTimeEvent::SetScriptsDone(double assembliesSeconds, double domainSeconds)
{
    assembliesDone = SecondsToMicroseconds(assembliesSeconds);
    domainDone = SecondsToMicroseconds(domainSeconds);
}

void StartupTimeEvent::SetScenes(double firstSceneSeconds, double sceneInitSeconds, double sceneDoneSeconds)
{
    firstScene = SecondsToMicroseconds(firstSceneSeconds);
    sceneInit = SecondsToMicroseconds(sceneInitSeconds);
    sceneDone = SecondsToMicroseconds(sceneDoneSeconds);
}

void StartupTimeEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    WriteIfRecorded(writer, gfxDone, "gfx_done");
    WriteIfRecorded(writer, assembliesDone, "assemblies_done");
    WriteIfRecorded(writer, domainDone, "domain_done");
    WriteIfRecorded(writer, firstScene, "first_scene");
    WriteIfRecorded(writer, sceneInit, "scene_init");
    WriteIfRecorded(writer, sceneDone, "scene_done");
}

RenderingInfoEvent::RenderingInfoEvent() : AnalyticsEvent("renderingInfo", 0) {}

void RenderingInfoEvent::Fill(const FrameTimeHistogram& histogram)
{
    const dynamic_array<uint32_t>& snapshot = histogram.GetSnapshot();
    // A snapshot with fewer than 120 bins leaves the rest at zero, and a longer one is cut off.
    // Clearing the whole array first keeps counts from an earlier Fill out of the event.
    const size_t count = std::min(snapshot.size(), size_t(kBinCount));
    std::fill(frameBins, frameBins + kBinCount, 0u);
    std::copy(snapshot.begin(), snapshot.begin() + count, frameBins);
    frameDrops = histogram.GetWorstDrops();
    const float drawCallsAverage = histogram.GetDrawCallsAverage();
    const float batchesAverage = histogram.GetBatchesAverage();
    // NaN fails both comparisons and gives 0. The limit of 4.0e9 stays below 2^32, so the
    // conversion fits.
    drawCalls = drawCallsAverage >= 0.0f && drawCallsAverage < 4.0e9f ? uint32_t(drawCallsAverage) : 0u;
    batches = batchesAverage >= 0.0f && batchesAverage < 4.0e9f ? uint32_t(batchesAverage) : 0u;
}

void RenderingInfoEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    uint8_t bytes[kBinCount * 4];
    // Shifting fixes the byte order whatever the host's is: a count of 258 is written as 2, 1, 0,
    // 0. As 480 bytes divide evenly by three, the Base64 text needs no padding.
    for (int i = 0; i < kBinCount; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = uint8_t(frameBins[i] >> (8 * b));
    core::string encoded(kMemString);
    Base64Encode(bytes, sizeof(bytes), encoded);
    WriteStringMember(writer, encoded, "frame_bins");
    WriteUInt32Member(writer, frameDrops, "frame_drops");
    WriteUInt32Member(writer, drawCalls, "draw_calls");
    WriteUInt32Member(writer, batches, "batches");
}
