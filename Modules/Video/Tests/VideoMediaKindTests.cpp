/*
 * Checks how a path or URL alone decides which kind of reader a medium gets, and how a bit rate is
 * estimated from picture size and a quality index.
 */
#include <gtest/gtest.h>

#include "Modules/Video/Media/VideoMediaKind.h"

namespace
{
TEST(VideoMediaKind, DetectsTheKindFromTheExtensionIgnoringCaseAndQueries)
{
    // Without an extension an http URL falls to the platform kind, while a plain path or file URL
    // stays undetermined; a dot in a folder name does not count.
    const struct
    {
        const char* path;
        VideoMediaKind kind;
    } cases[] = {
        {"a/clip.WEBM", kVideoMediaWebM},
        {"movie.Mp4", kVideoMediaPlatform},
        {"x.ogv", kVideoMediaOggTheora},
        {"Data/sharedassets0.resource", kVideoMediaWebM},
        {"http://h/v.webm?x=1", kVideoMediaWebM},
        {"http://h/stream", kVideoMediaPlatform},
        {"file:///a/b", kVideoMediaUndetermined},
        {"FILE:///a/b.mov", kVideoMediaPlatform},
        {"/tmp/noextension", kVideoMediaUndetermined},
        {"dir.webm/file", kVideoMediaUndetermined},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectMediaKind(c.path), c.kind) << c.path;
    EXPECT_TRUE(IsWebMMedia("https://host/a.vp8"));
    EXPECT_FALSE(IsUnpackedResourceFile("a.resource"));
    EXPECT_FALSE(IsUnpackedResourceFile("a/b"));
    EXPECT_TRUE(IsUnpackedResourceFile("a.webm"));
}

TEST(VideoMediaKind, EstimatesTheBitRateScaledFrom1080p)
{
    EXPECT_EQ(EstimateVideoBitRate(1920, 1080, 1), 5400166);
    // 1280x720 has 4/9 of the pixels of 1080p: 2300000 * 4/9 = 1022222, fraction dropped.
    EXPECT_EQ(EstimateVideoBitRate(1280, 720, 0), 1022222);
    // An index outside the known ones, here 7, gives the same estimate as 1.
    EXPECT_EQ(EstimateVideoBitRate(1920, 1080, 7), EstimateVideoBitRate(1920, 1080, 1));
    EXPECT_EQ(EstimateVideoBitRate(1920, 1080, 2), 8000000);
}
} // namespace
