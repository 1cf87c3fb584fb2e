/*
 * Checks that byte sources for video files, whether read from disk, held in memory or downloaded,
 * expose a window of the medium that starts at an offset and has its own size and positions. The
 * tests open a source on known bytes, then compare sizes, returned counts and bytes with what the
 * offset predicts. MkvReaderAdapter sits on top of such a source and turns its counts into 0 or
 * -1. The URL tests also need a local web server and running web requests, which their fixture
 * starts and stops.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Modules/TovanWebRequest/Tests/WebRequestSession.h"
#include "Modules/Video/Media/MkvReaderAdapter.h"
#include "Modules/Video/Media/VideoMediaByteSource.h"
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Media/WebMMediaReader.h"
#include "Modules/Video/Tests/WebMFixtures.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/WebTestServer.h"

namespace videotests
{
namespace
{
class VideoMediaByteSourceTest : public WebMFixtureTest
{
};

TEST_F(VideoMediaByteSourceTest, AFileRangeReadsOnlyInsideTheRange)
{
    std::string bytes(1000, '\0');
    // The pattern makes a missed offset visible: position 850 of the window is file byte 950,
    // value 197, while file byte 850 holds 97.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    folder.WriteFile("range.bin", bytes);
    const std::string path = At("range.bin");
    VideoMediaFileSource file;
    VideoMediaMemorySource memory;
    for (VideoMediaByteSource* source : {static_cast<VideoMediaByteSource*>(&file), static_cast<VideoMediaByteSource*>(&memory)})
    {
        // A size of 0 means up to the end of the file, so 1000 bytes less the offset of 100 leave
        // 900.
        ASSERT_TRUE(source->Open(path.c_str(), 100, 0));
        EXPECT_EQ(source->GetSize(), 900u);
        std::vector<uint8_t> out(100, 0xEE);
        // Only 50 of the 100 bytes asked for lie before the end at 900; the 0xEE fill shows that
        // the rest of the buffer stays untouched.
        EXPECT_EQ(source->ReadAt(850, 100, out.data()), 50u);
        EXPECT_EQ(out[0], static_cast<uint8_t>(950 % 251));
        EXPECT_EQ(out[50], 0xEE);
        EXPECT_EQ(source->ReadAt(900, 10, out.data()), 0u);
        EXPECT_EQ(source->ReadAt(5000, 10, out.data()), 0u);
    }
    // A range that does not fit the file: the memory source refuses it before sizing its buffer.
    EXPECT_FALSE(memory.Open(path.c_str(), 100, 1ull << 40));
    // An offset equal to the file's size leaves no bytes, which the memory source also refuses.
    EXPECT_FALSE(memory.Open(path.c_str(), 1000, 0));
}

TEST_F(VideoMediaByteSourceTest, ThePathPicksTheSourceAndAHostilePathOpensNothing)
{
    folder.WriteFile("x.bin", "abc");
    const struct
    {
        std::string path;
        bool url;
    } cases[] = {{"FiLe:" + At("x.bin"), false}, {"ftp://host/x", true}, {"https://host/x", true}, {At("x.bin"), false}, {"x.bin", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsVideoMediaUrl(c.path.c_str()), c.url) << c.path;

    MkvReaderAdapter adapter;
    EXPECT_FALSE(OpenVideoMediaByteSource(adapter, nullptr, 0, 0));
    // The window starts at 'b' and holds two bytes, so the adapter can read both at 0, but a read
    // of two at 1 fails as a whole instead of returning the one byte left.
    EXPECT_TRUE(OpenVideoMediaByteSource(adapter, "x.bin", 1, 0));
    uint8_t two[2];
    EXPECT_EQ(adapter.Read(0, 2, two), 0);
    EXPECT_EQ(two[0], 'b');
    EXPECT_EQ(adapter.Read(1, 2, two), -1);
    EXPECT_EQ(adapter.Read(-1, 1, two), -1);

    LogCapture log;
    for (const char* hostile : {"../../etc/passwd", "/etc/passwd", "sub/../../x.bin"})
    {
        VideoMediaFileSource file;
        EXPECT_FALSE(file.Open(hostile, 0, 0)) << hostile;
    }
    // One error for each of the three refused paths.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 3u) << log.All();
}

class VideoUrlSourceTest : public WebMFixtureTest
{
protected:
    void SetUp() override
    {
        WebMFixtureTest::SetUp();
        const char* root = std::getenv("TOVAN_SOURCE_DIR");
        ASSERT_NE(root, nullptr);
        // The server hands out the same folder the file tests read, so a URL and a path can name
        // the same clip. A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(server.Start(std::string(root) + "/tools/webtest/server.py", {"--files", WebMFixtureFolder()}));
        webtests::StartWebRequests();
    }
    void TearDown() override
    {
        webtests::StopWebRequests();
        server.Stop();
        WebMFixtureTest::TearDown();
    }
    WebTestServer server;
};

TEST_F(VideoUrlSourceTest, AUrlOpensTheSameMediumAsTheFileAndAFailedRequestNothing)
{
    WebMMediaReader fromFile, fromUrl;
    ASSERT_TRUE(fromFile.OpenPath(core::string(WebMFixture("a.webm").c_str()), 'r', nullptr));
    ASSERT_TRUE(fromUrl.OpenPath(core::string(server.Url("/a.webm").c_str()), 'r', nullptr));
    PlainVideoMediaDescription a, b;
    a.CopyFrom(*fromFile.GetDescription());
    b.CopyFrom(*fromUrl.GetDescription());
    uint32_t aw, ah, bw, bh;
    a.GetSize(aw, ah);
    b.GetSize(bw, bh);
    EXPECT_EQ(aw, bw);
    EXPECT_EQ(ah, bh);
    EXPECT_EQ(a.GetFrameCount(), b.GetFrameCount());
    EXPECT_EQ(a.GetFrameRate(), b.GetFrameRate());
    EXPECT_EQ(a.GetAudioSampleRate(0), b.GetAudioSampleRate(0));

    // A body from a failed request is not a medium, even when it is a whole WebM file.
    VideoMediaUrlSource source;
    {
        LogCapture log;
        EXPECT_FALSE(source.Open(server.Url("/a.webm?status=404").c_str(), 0, 0));
        EXPECT_TRUE(log.Contains("404")) << log.All();
    }
    const std::vector<uint8_t> body = ReadWholeFile(WebMFixture("a.webm"));
    ASSERT_TRUE(source.Open(server.Url("/a.webm").c_str(), 200, 0));
    // The offset applies to the downloaded body just as to a file: position 0 is body[200].
    EXPECT_EQ(source.GetSize(), body.size() - 200);
    uint8_t first = 0;
    EXPECT_EQ(source.ReadAt(0, 1, &first), 1u);
    EXPECT_EQ(first, body[200]);

    // Over the size limit the download is refused.
    SetVideoUrlSourceSizeLimit(1000);
    {
        LogCapture log;
        EXPECT_FALSE(source.Open(server.Url("/a.webm").c_str(), 0, 0));
    }
    // The limit is set by a free function, not on one source, so it would outlast this test; it
    // goes back up to 1 GiB.
    SetVideoUrlSourceSizeLimit(1ull << 30);
}
} // namespace
} // namespace videotests
