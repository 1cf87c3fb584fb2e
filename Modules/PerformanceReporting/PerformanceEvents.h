#pragma once
// The three performance events, sent in the "perf" envelope: how long a scene took to load, how
// long the player took to start, and how smoothly frames came. Durations are microseconds.
#include <cstdint>
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Runtime/Core/Containers/String.h"

class FrameTimeHistogram;
struct SceneLoadTimings;

class SceneLoadingTimeEvent final : public AnalyticsEvent
{
public:
    SceneLoadingTimeEvent();
    // The loader's milliseconds become whole microseconds (single precision, truncated).
    void SetValues(const char* sceneName, const SceneLoadTimings& timings);
    void WriteFields(JSONWrite& writer) const override;

    core::string sceneName{kMemString};
    int32_t sceneIndex = 0;
    uint64_t backgroundTime = 0;
    uint64_t integrateTime = 0;
    uint64_t timeSlicedIntegrateTime = 0;
    uint64_t totalTime = 0;
};

class StartupTimeEvent final : public AnalyticsEvent
{
public:
    StartupTimeEvent();
    // Seconds since start-up become whole microseconds; a milestone of 0 is left out.
    void SetGfxDone(double seconds);
    void SetScriptsDone(double assembliesSeconds, double domainSeconds);
    void SetScenes(double firstSceneSeconds, double sceneInitSeconds, double sceneDoneSeconds);
    void WriteFields(JSONWrite& writer) const override;

    uint64_t gfxDone = 0;
    uint64_t assembliesDone = 0;
    uint64_t domainDone = 0;
    uint64_t firstScene = 0;
    uint64_t sceneInit = 0;
    uint64_t sceneDone = 0;
};

class RenderingInfoEvent final : public AnalyticsEvent
{
public:
    static constexpr int kBinCount = 120;

    RenderingInfoEvent();
    // The histogram's snapshot bins, its worst drop count and its averages, truncated.
    void Fill(const FrameTimeHistogram& histogram);
    // "frame_bins": the 120 counts as little-endian 32-bit words in Base64, 640 characters.
    void WriteFields(JSONWrite& writer) const override;

    uint32_t frameBins[kBinCount] = {};
    uint32_t frameDrops = 0;
    uint32_t drawCalls = 0;
    uint32_t batches = 0;
};
