#pragma once
// A session channel for tests that records every call as one line (events by their type text)
// and keeps the text of every queued event.
#include <functional>
#include <string>
#include <vector>
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/TovanAnalytics/Session/SessionCloudChannel.h"

namespace sessiontest
{
inline std::string ChannelText(const core::string& text) { return std::string(text.c_str(), text.size()); }

// Records every call as one line; events by their type text.
class FakeChannel final : public SessionCloudChannel
{
public:
    explicit FakeChannel(std::vector<std::string>& log) : m_Log(log) {}

    bool Init(const core::string& owner, uint32_t flags) override { return Note("Init " + ChannelText(owner) + " " + std::to_string(flags)); }
    void SetListener(CloudServiceListener*) override { Note("SetListener"); }
    bool SetDispatchConfig(const DispatchConfig& config, const dynamic_array<CloudRequestHeader>&) override
    {
        lastConfig = config;
        return Note("SetDispatchConfig");
    }
    bool StartSessionQueue(const core::string& header, int32_t maximum, int32_t interval) override
    {
        lastHeader = ChannelText(header);
        return Note("StartSessionQueue " + std::to_string(maximum) + " " + std::to_string(interval));
    }
    bool QueueEvent(QueuedEvent* event) override
    {
        const std::string text = ChannelText(event->text);
        const size_t begin = text.find("\"type\":\"") + 8;
        Note("QueueEvent " + text.substr(begin, text.find('"', begin) - begin));
        texts.push_back(text);
        records.PushShared(event);
        if (onQueue)
            onQueue();
        return true;
    }
    bool Flush() override { return Note("Flush"); }
    bool PauseSessionQueue(bool flushNow) override { return Note(flushNow ? "PauseSessionQueue true" : "PauseSessionQueue false"); }
    bool StopSessionQueue() override { return Note("StopSessionQueue"); }
    bool StopDispatcher() override { return Note("StopDispatcher"); }
    bool ReadFile(const core::string& name, size_t, core::string&) override { return !Note("ReadFile " + ChannelText(name)); }
    bool ReadFileAsync(const core::string& name) override { return Note("ReadFileAsync " + ChannelText(name)); }
    bool WriteFile(const core::string& name, const core::string&) override { return Note("WriteFile " + ChannelText(name)); }
    bool DownloadFile(const core::string& name, const core::string& url, const dynamic_array<CloudRequestHeader>& headers,
                      const core::string& body) override
    {
        lastBody = ChannelText(body);
        lastHeaders.clear();
        for (const CloudRequestHeader& header : headers)
            lastHeaders.push_back(ChannelText(header.name) + ": " + ChannelText(header.value));
        return Note("DownloadFile " + ChannelText(name) + " " + ChannelText(url));
    }
    void Release() override
    {
        Note("Release");
        delete this;
    }

    DispatchConfig lastConfig;
    std::string lastHeader;
    std::string lastBody;
    std::vector<std::string> lastHeaders;
    std::vector<std::string> texts;
    // The queued records themselves, as the session's events file would hold them.
    QueuedEventList records;
    std::function<void()> onQueue;

private:
    bool Note(const std::string& line)
    {
        m_Log.push_back(line);
        return true;
    }
    std::vector<std::string>& m_Log;
};

} // namespace sessiontest
