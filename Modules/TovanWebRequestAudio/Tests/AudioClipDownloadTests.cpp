// The audio clip download handler end to end: a WAV made here and served by the loopback server
// becomes a clip through the audio module, whose offline mix plays the sine it holds; a body that
// arrives with an HTTP error gives no clip.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/Tests/AudioTestFixture.h"
#include "Modules/TovanWebRequest/Tests/WebRequestSession.h"
#include "Modules/TovanWebRequestAudio/MediaDownloadHandlers.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/WebTestServer.h"

namespace
{
const double kFrequency = 440.0;
const double kAmplitude = 0.5;

double Sine(uint32_t frame, uint32_t rate) { return kAmplitude * std::sin(2.0 * M_PI * kFrequency * double(frame) / double(rate)); }

// A 16-bit stereo WAV whose two channels both hold the sine.
std::string SineWav(uint32_t frames, uint32_t rate)
{
    std::string bytes;
    // Appends exactly four characters, so each tag passed in must have at least four; "fmt " needs
    // its trailing space.
    auto text = [&](const char* s) { bytes.append(s, 4); };
    // WAV numbers are little-endian: 0x01020304 is appended as 04 03 02 01.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bytes.push_back(char(v)); bytes.push_back(char(v >> 8)); };
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus 4 bytes a frame for two 16-bit samples.
    text("RIFF"); u32(36 + frames * 4); text("WAVE");
    // A 16-byte format chunk: PCM, two channels, the rate, bytes per second (rate * 4), bytes per
    // frame (4) and bits per sample (16). The derived values must change together with the channel
    // count or sample width.
    text("fmt "); u32(16); u16(1); u16(2); u32(rate); u32(rate * 4); u16(4); u16(16);
    text("data"); u32(frames * 4);
    for (uint32_t i = 0; i < frames; ++i)
    {
        // The peak is 0.5 * 32767 = 16383.5, which rounds to 16384 at most, so the cast to 16 bits
        // cannot overflow.
        const int16_t sample = int16_t(std::lround(Sine(i, rate) * 32767.0));
        u16(uint16_t(sample));
        u16(uint16_t(sample));
    }
    return bytes;
}

// An audio manager mixing offline with the audio module started over it, and the web requests.
class AudioClipDownload : public audiotests::AudioModuleTest
{
protected:
    void SetUp() override
    {
        AudioModuleTest::SetUp();
        Start();
        // The checks in this method are fatal ones because the later steps dereference what they
        // check.
        ASSERT_NE(GetAudioInterface(), nullptr);
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
        folder = MakeWebTestFolder();
        // The file is made at the mixer's own output rate, so a frame of the mix can be compared
        // with the same frame of the sine.
        rate = uint32_t(manager->GetOutputSampleRate());
        // Half a second of sound: at 48000 that is 24000 frames, a file of 44 + 96000 = 96044
        // bytes.
        const std::string wav = SineWav(rate / 2, rate);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the server starts.
        std::ofstream(folder + "/tone.wav", std::ios::binary).write(wav.data(), std::streamsize(wav.size()));
        const char* source = getenv("TOVAN_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "TOVAN_SOURCE_DIR is not set: the test server tools/webtest/server.py cannot be found";
        ASSERT_TRUE(server.Start(std::string(source) + "/tools/webtest/server.py", {"--files", folder}));
        webtests::StartWebRequests();
    }
    void TearDown() override
    {
        // Requests go first, while the web request system still runs; the server and its folder
        // follow once nothing can ask for the file.
        for (TovanWebRequest* request : requests)
            request->Release();
        webtests::StopWebRequests();
        server.Stop();
        RemoveWebTestFolder(folder);
        // Clips are kept as IDs, so one that is already gone is skipped instead of destroyed
        // twice. This has to happen before the base class takes the audio module down.
        for (InstanceID id : clips)
            if (Object* clip = FindObjectInIdMap(id))
                DestroySingleObject(clip);
        AudioModuleTest::TearDown();
    }
    // The clip takes its type from the file's name: the route's options come after it.
    DownloadHandlerAudioClip* Download(const std::string& options)
    {
        // The handler is given the plain address, which ends in .wav; only the request is sent
        // with the options appended.
        const std::string url = server.Url("/tone.wav");
        DownloadHandlerAudioClip* handler = TOVAN_NEW(DownloadHandlerAudioClip, kMemWebRequest)(url.c_str(), 0);
        requests.push_back(webtests::SendGet((url + options).c_str(), handler));
        // The request has ended when this returns, so the tests can read its state and the
        // handler's data without racing the transfer.
        EXPECT_TRUE(webtests::WaitForRequest(*requests.back()));
        return handler;
    }

    uint32_t rate = 0;
    std::string folder;
    WebTestServer server;
    std::vector<TovanWebRequest*> requests;
    std::vector<InstanceID> clips;
};
}

TEST_F(AudioClipDownload, ADownloadedWavPlaysItsSineThroughTheClip)
{
    DownloadHandlerAudioClip* handler = Download("?chunk=4096");
    ASSERT_EQ(requests.back()->GetState(), kWebRequestDone);
    AudioClip* clip = handler->GetAudioClip();
    ASSERT_NE(clip, nullptr);
    // Recorded before the remaining checks, so TearDown destroys the clip even if a fatal one ends
    // the test early.
    clips.push_back(clip->GetInstanceID());
    EXPECT_EQ(handler->GetAudioClip(), clip);
    ASSERT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(uint32_t(clip->GetFrequency()), rate);

    SoundChannel channel;
    std::vector<float> out;
    // A fatal failure inside a helper only leaves the helper; the wrapper makes it end this test
    // too, before the output is read.
    ASSERT_NO_FATAL_FAILURE(PlayAndMix(*clip, 8, out, channel));
    double largest = 0.0;
    // The output interleaves two channels, so i / 2 is the frame: samples 6 and 7 are both
    // compared with frame 3.
    for (size_t i = 0; i < out.size(); ++i)
        largest = std::max(largest, std::fabs(double(out[i]) - Sine(uint32_t(i / 2), rate)));
    // Rounding to 16 bits shifts a sample by about 0.00003 at most, well inside this tolerance,
    // while a wrong pitch, level or start would exceed it.
    EXPECT_LT(largest, 1e-3);
}

TEST_F(AudioClipDownload, AWavBodyThatCameWithAnHttpErrorGivesNoClip)
{
    DownloadHandlerAudioClip* handler = Download("?status=500");
    EXPECT_EQ(requests.back()->GetState(), kWebRequestHttpError);
    // The error response did bring a body, so the missing clip below follows from the failed
    // request and not from a lack of data.
    EXPECT_GT(handler->GetDataLength(), 0u);
    EXPECT_EQ(handler->GetAudioClip(), nullptr);
}

TEST_F(AudioClipDownload, ABodyAboveTheSizeLimitStopsTheTransfer)
{
    // The limit is shared by the whole process and read for each arriving piece. It must stay low
    // until Download has waited for the request, and is put back before any check can end the
    // test.
    const uint64_t previous = GetMediaDownloadSizeLimit();
    SetMediaDownloadSizeLimit(1000);
    DownloadHandlerAudioClip* handler = Download("");
    SetMediaDownloadSizeLimit(previous);
    // ReceiveData took nothing from the piece that crossed the limit, and the request ends as a
    // network error.
    EXPECT_EQ(requests.back()->GetState(), kWebRequestNetworkError);
    // The refused piece is not stored even in part, so what is held never passes the limit.
    EXPECT_LE(handler->GetDataLength(), 1000u);
    EXPECT_EQ(handler->GetAudioClip(), nullptr);
}
