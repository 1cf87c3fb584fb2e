/*
 * Checks the record of a medium's size, visible rectangle, frame rate and audio tracks: its empty
 * state, its copies and its track bounds. The tests fill a description through its setters and
 * read it back, directly or through a copy or clone. Order matters in the setup, since sizing also
 * sets the visible rectangle and a track must exist before its values can be stored.
 */
#include <gtest/gtest.h>

#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
TEST(VideoMediaDescription, StartsEmptyAndSizingResetsTheVisibleRectangle)
{
    PlainVideoMediaDescription d;
    // Starting values other than the expected zeros prove that GetSize writes both.
    uint32_t w = 9, h = 9;
    int32_t rect[4];
    int32_t num = 0, den = 0;
    d.GetSize(w, h);
    d.GetVisibleRect(rect[0], rect[1], rect[2], rect[3]);
    d.GetPixelAspectRatio(num, den);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(rect[0], -1);
    EXPECT_EQ(rect[3], -1);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 1);
    EXPECT_EQ(d.GetFrameRate(), 0.0f);
    EXPECT_EQ(d.GetLayoutCode(), 6);
    EXPECT_EQ(d.GetAudioTrackCount(), 0);
    EXPECT_EQ(WebMVideoMediaDescription().GetLayoutCode(), 4);

    d.SetSize(640, 360);
    d.GetVisibleRect(rect[0], rect[1], rect[2], rect[3]);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 0);
    EXPECT_EQ(rect[2], 640);
    EXPECT_EQ(rect[3], 360);
}

TEST(VideoMediaDescription, CopyAndCloneKeepARectangleThatDiffersFromTheSize)
{
    WebMVideoMediaDescription source;
    source.SetSize(640, 360);
    // Set after SetSize, which makes the rectangle cover the whole 640x360 picture.
    source.SetVisibleRect(8, 4, 600, 300);
    source.SetFrameRate(29.97f);
    source.SetFrameCount(300);
    source.SetAlphaLayout(kVideoAlphaSplit);
    source.SetAudioTrackCount(2);
    source.SetAudioChannelCount(1, 6);
    source.SetAudioSampleRate(1, 22050);
    source.SetAudioLanguage(1, core::string("de"));

    PlainVideoMediaDescription copy;
    copy.CopyFrom(source);
    // The clone is allocated under the given memory label and belongs to the caller, who deletes
    // it with the same label below.
    VideoMediaDescription* clone = source.Clone(kMemVideo);
    for (const VideoMediaDescription* d : {static_cast<const VideoMediaDescription*>(&copy), static_cast<const VideoMediaDescription*>(clone)})
    {
        int32_t rect[4];
        d->GetVisibleRect(rect[0], rect[1], rect[2], rect[3]);
        EXPECT_EQ(rect[0], 8);
        EXPECT_EQ(rect[2], 600);
        EXPECT_FLOAT_EQ(d->GetFrameRate(), 29.97f);
        EXPECT_EQ(d->GetFrameCount(), 300u);
        EXPECT_EQ(d->GetAlphaLayout(), kVideoAlphaSplit);
        EXPECT_EQ(d->GetAudioTrackCount(), 2);
        EXPECT_EQ(d->GetAudioChannelCount(1), 6);
        EXPECT_EQ(d->GetAudioSampleRate(1), 22050u);
        EXPECT_EQ(d->GetAudioLanguage(1), core::string("de"));
    }
    // Cloned through the base class, it is still a WebM description: layout code 4, not the plain
    // one's 6.
    EXPECT_EQ(clone->GetLayoutCode(), 4);
    TOVAN_DELETE(clone, kMemVideo);
}

TEST(VideoMediaDescription, TracksOutOfRangeReadEmptyAndRegrownTracksStartEmpty)
{
    PlainVideoMediaDescription d;
    d.SetAudioTrackCount(3);
    for (uint16_t t = 0; t < 3; ++t)
    {
        d.SetAudioChannelCount(t, 2);
        d.SetAudioSampleRate(t, 48000);
        d.SetAudioLanguage(t, core::string("en"));
    }
    // With three tracks, a write to track 5 is dropped and does not grow the list.
    d.SetAudioSampleRate(5, 44100);
    EXPECT_EQ(d.GetAudioChannelCount(5), 0);
    EXPECT_EQ(d.GetAudioSampleRate(5), 0u);
    EXPECT_TRUE(d.GetAudioLanguage(5).empty());

    // Shrinking to one track must discard track 1's two channels, 48000 Hz and "en", or growing
    // again would bring them back.
    d.SetAudioTrackCount(1);
    d.SetAudioTrackCount(2);
    EXPECT_EQ(d.GetAudioChannelCount(0), 2);
    EXPECT_EQ(d.GetAudioChannelCount(1), 0);
    EXPECT_EQ(d.GetAudioSampleRate(1), 0u);
    EXPECT_TRUE(d.GetAudioLanguage(1).empty());
}
} // namespace
