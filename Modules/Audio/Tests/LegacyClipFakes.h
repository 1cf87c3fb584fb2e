#pragma once
// Stand-ins for the download and movie sides that feed run-time clips: a download whose bytes a
// test hands over in chunks, and a movie with a fixed sound format that records its clip.
#include <cstdint>
#include <mutex>
#include <string>
#include "Modules/Audio/AudioClip.h"
#include "Runtime/Core/Modules/AudioDownloadStream.h"
#include "Runtime/Core/Modules/MoviePlayback.h"

namespace audiotests
{
class FakeDownload final : public AudioDownloadStream
{
public:
    // `bytes` is the whole file; nothing of it is downloaded yet.
    explicit FakeDownload(std::string bytes) : m_Bytes(std::move(bytes)) {}
    void AddRef() override { ++references; }
    void Release() override { --references; }
    bool IsFinished() const override { return m_Downloaded == m_Bytes.size(); }
    void Lock() override { m_Mutex.lock(); }
    void Unlock() override { m_Mutex.unlock(); }
    uint32_t GetTotalSize() const override { return uint32_t(m_Bytes.size()); }
    const uint8_t* GetData() const override { return reinterpret_cast<const uint8_t*>(m_Bytes.data()); }
    uint32_t GetDownloadedBytes() const override { return m_Downloaded; }

    // Delivers up to `count` more bytes.
    void Receive(uint32_t count)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Downloaded = std::min<uint32_t>(uint32_t(m_Bytes.size()), m_Downloaded + count);
    }
    void ReceiveAll() { Receive(uint32_t(m_Bytes.size())); }

    int references = 1;

private:
    std::string m_Bytes;
    uint32_t m_Downloaded = 0;
    std::mutex m_Mutex;
};

class FakeMovie final : public MoviePlayback
{
public:
    FakeMovie(int channels, int rate) : m_Channels(channels), m_Rate(rate) {}
    int GetMovieAudioChannelCount() const override { return m_Channels; }
    int GetMovieAudioRate() const override { return m_Rate; }
    double GetMovieTotalDuration() const override { return -1.0; }
    void SetMovieAudioClip(AudioClip* clip) override { this->clip = clip; }
    AudioClip* GetMovieAudioClip() const override { return clip; }
    void SetAudioChannel(const SoundChannel&) override {}

    AudioClip* clip = nullptr;

private:
    int m_Channels;
    int m_Rate;
};

// A mono 16-bit WAV at `rate` whose frame i holds `sample(i)`.
template <class Sample>
std::string Wav16(uint32_t frames, uint32_t rate, Sample sample)
{
    std::string bytes;
    auto text = [&](const char* s) { bytes.append(s, 4); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bytes.push_back(char(v)); bytes.push_back(char(v >> 8)); };
    text("RIFF"); u32(36 + frames * 2); text("WAVE");
    text("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    text("data"); u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        u16(uint16_t(sample(i)));
    return bytes;
}
} // namespace audiotests
