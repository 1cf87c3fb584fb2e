#pragma once
// The process's analytics session service brought to its running state over a recording channel,
// on a settable wall clock, with main-thread work run when the test says; its configuration
// document may carry an "analytics" section.
#include <string>
#include <utility>
#include <vector>
#include "Modules/TovanAnalytics/Session/AnalyticsSessionService.h"
#include "Modules/TovanAnalytics/Tests/FakeSessionChannel.h"
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Modules/TovanConnect/MainThreadPost.h"

namespace sessiontest
{
struct RunningService
{
    static RunningService*& Current()
    {
        static RunningService* s_Current = nullptr;
        return s_Current;
    }
    static SessionCloudChannel* MakeChannel()
    {
        Current()->channel = new FakeChannel(Current()->log);
        return Current()->channel;
    }
    static void Post(MainThreadJob job, void* userData) { Current()->posted.push_back({job, userData}); }
    static double Clock(void* userData) { return double(*static_cast<int64_t*>(userData)) / 1000.0; }

    // Starts the service and runs it to the running state with this configuration document.
    explicit RunningService(const char* configuration)
    {
        Current() = this;
        SetMainThreadPoster(&RunningService::Post);
        AnalyticsInfo::SetWallClock(&RunningService::Clock, &nowMilliseconds);
        AnalyticsSessionService::SetChannelFactory(&RunningService::MakeChannel);
        AnalyticsSessionService::Create();
        service = GetAnalyticsSessionService();
        service->Start(core::string("proj"), core::string("guid"), 0);
        service->SetSessionChanged(true);
        service->Resume();
        service->OnFileRead(core::string("config"), core::string(), false);
        RunPosted();
        service->OnDownloadComplete(core::string("config"), core::string("etag"), true, 200);
        Deliver(configuration);
    }
    ~RunningService()
    {
        AnalyticsSessionService::Destroy();
        AnalyticsSessionService::SetChannelFactory(nullptr);
        AnalyticsInfo::SetWallClock(nullptr, nullptr);
        SetMainThreadPoster(nullptr);
        Current() = nullptr;
    }

    // A configuration document as the worker reads it, then the main thread's follow-up.
    void Deliver(const char* configuration)
    {
        service->OnFileRead(core::string("config"), core::string(configuration), true);
        RunPosted();
    }
    void RunPosted()
    {
        std::vector<std::pair<MainThreadJob, void*>> jobs;
        jobs.swap(posted);
        for (const auto& job : jobs)
            job.first(job.second);
    }
    // The texts queued since the mark, and the mark for the next call.
    std::vector<std::string> QueuedSince(size_t& mark) const
    {
        std::vector<std::string> texts(channel->texts.begin() + long(mark), channel->texts.end());
        mark = channel->texts.size();
        return texts;
    }

    // 2026-12-30, a moment with nothing special about it.
    int64_t nowMilliseconds = 1798588800000;
    AnalyticsSessionService* service = nullptr;
    FakeChannel* channel = nullptr;
    std::vector<std::string> log;
    std::vector<std::pair<MainThreadJob, void*>> posted;
};
} // namespace sessiontest
