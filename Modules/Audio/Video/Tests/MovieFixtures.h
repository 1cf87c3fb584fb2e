#pragma once
// The movie files the tests play, made once per process by ffmpeg (make_movie_fixtures.py), and
// what the tests share to read them: whole files, a download stand-in that delivers a file in
// steps, and a capture of the standard error stream.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Core/Modules/AudioDownloadStream.h"

namespace videotexturetest
{
// The folder holding m.ogv, ref.yuv, s.ogv, m3.ogv and v.ogv; empty (with a test failure) when
// they could not be made.
const std::string& MovieFixtureFolder();
std::vector<uint8_t> ReadMovieFixture(const char* name);

// A download whose bytes a test delivers; progress and time left are what the test sets.
class SteppedDownload final : public AudioDownloadStream
{
public:
    explicit SteppedDownload(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    void AddRef() override { ++references; }
    void Release() override { --references; }
    bool IsFinished() const override { return m_Available == m_Bytes.size(); }
    void Lock() override { ++locks; }
    void Unlock() override { --locks; }
    uint32_t GetTotalSize() const override { return uint32_t(m_Bytes.size()); }
    const uint8_t* GetData() const override { return m_Bytes.data(); }
    uint32_t GetDownloadedBytes() const override { return m_Available; }
    float GetProgress() const override { return progress; }
    double GetEstimatedTimeLeft() const override { return timeLeft; }

    void Deliver(uint32_t count) { m_Available = std::min<uint32_t>(uint32_t(m_Bytes.size()), count); }
    void DeliverAll() { m_Available = uint32_t(m_Bytes.size()); }

    int references = 1;
    int locks = 0;
    float progress = 0.0f;
    double timeLeft = 0.0;

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_Available = 0;
};

// Collects what is written to the standard error stream while alive.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    std::string Text();

private:
    int m_Saved = -1;
    int m_File = -1;
    std::string m_Path;
};
}
