/*
 * Checks a video clip's defaults, its derived length, its per-track audio arrays and its stored
 * layout. One helper builds a three-track clip through the setters. Another describes the same
 * clip in JSON, has a separate Python writer turn it into a serialized file, and reads that file
 * into a clip. The layout test writes both clips to bytes and compares them, so the values in the
 * two helpers must stay equal. Clips made here are plain objects that each test destroys itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include "Modules/Video/VideoClip.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace
{
class VideoClipTest : public ::testing::Test
{
protected:
    void SetUp() override { playertests::EnsurePlayerObjectModel(); }
};

// The caller owns the clip and must destroy it.
VideoClip* MakeThreeTrackClip()
{
    VideoClip* clip = NewObject<VideoClip>();
    clip->SetName("intro");
    VideoClip::Definition d;
    d.originalPath = core::string("Assets/Movies/intro.webm");
    d.proxyWidth = 64;
    d.proxyHeight = 48;
    d.width = 128;
    d.height = 96;
    d.pixelAspectNumerator = 4;
    d.pixelAspectDenominator = 3;
    d.frameRate = 30.0;
    d.frameCount = 300;
    d.format = 4;
    d.resource.m_Source = core::string("sharedassets0.resource");
    d.resource.m_Offset = 4096;
    d.resource.m_Size = 123456;
    d.hasSplitAlpha = true;
    clip->SetDefinition(d);
    // The count comes before the per-track setters, because a setter ignores an index past the end
    // and its value would be lost.
    clip->SetAudioTrackCount(3);
    // The values exercise the padding: three 16-bit counts take 6 bytes and need 2 more, and the
    // empty language is a string of length 0 that needs none.
    const uint16_t channels[] = {2, 1, 6};
    const uint32_t rates[] = {48000, 44100, 22050};
    const char* languages[] = {"en", "", "de"};
    for (uint16_t t = 0; t < 3; ++t)
    {
        clip->SetAudioChannelCount(t, channels[t]);
        clip->SetAudioSampleRate(t, rates[t]);
        clip->SetAudioLanguage(t, core::string(languages[t]));
    }
    return clip;
}

// Builds one field description as JSON. For example, Field("Width", "unsigned int") gives {"name":
// "Width", "type": "unsigned int", "align": false}. Nothing is escaped, so names and types must
// not contain quotes or backslashes.
std::string Field(const char* name, const char* type, bool align = false)
{
    return std::string(R"({"name": ")") + name + R"(", "type": ")" + type + R"(", "align": )" + (align ? "true" : "false") + "}";
}

// The clip's fields as the independent writer lays them out; `withSplitAlpha` false leaves out
// the last field, as files of an older layout do.
std::string ClipFields(bool withSplitAlpha)
{
    // The order of the fields is the order of the stored bytes. The names, including the spelling
    // of m_PixelAspecRatioNum, must match the keys of kClipValues.
    std::string fields = Field("m_Name", "string") + "," + Field("m_OriginalPath", "string") + "," + Field("m_ProxyWidth", "unsigned int") + "," +
                         Field("m_ProxyHeight", "unsigned int") + "," + Field("Width", "unsigned int") + "," + Field("Height", "unsigned int") + "," +
                         Field("m_PixelAspecRatioNum", "unsigned int") + "," + Field("m_PixelAspecRatioDen", "unsigned int") + "," +
                         Field("m_FrameRate", "double") + "," + Field("m_FrameCount", "UInt64") + "," + Field("m_Format", "int") + "," +
                         R"({"name": "m_AudioChannelCount", "type": "vector", "element": "UInt16", "align": true},)"
                         R"({"name": "m_AudioSampleRate", "type": "vector", "element": "unsigned int", "align": true},)"
                         R"({"name": "m_AudioLanguage", "type": "vector", "align": true, "array": {"name": "data", "type": "string"}},)"
                         R"({"name": "m_ExternalResources", "type": "StreamedResource", "fields": [)" +
                         Field("m_Source", "string") + "," + Field("m_Offset", "UInt64") + "," + Field("m_Size", "UInt64") + "]}";
    // The flag is the last field, so leaving it out does not move the others.
    if (withSplitAlpha)
        fields += "," + Field("m_HasSplitAlpha", "bool");
    return fields;
}

// These are the values that MakeThreeTrackClip sets. A change to one side alone makes the byte
// comparison fail. The flag stays in the values even when the field list leaves it out.
const char* const kClipValues =
    R"({"m_Name": "intro", "m_OriginalPath": "Assets/Movies/intro.webm", "m_ProxyWidth": 64, "m_ProxyHeight": 48, "Width": 128,)"
    R"( "Height": 96, "m_PixelAspecRatioNum": 4, "m_PixelAspecRatioDen": 3, "m_FrameRate": 30.0, "m_FrameCount": 300, "m_Format": 4,)"
    R"( "m_AudioChannelCount": [2, 1, 6], "m_AudioSampleRate": [48000, 44100, 22050], "m_AudioLanguage": ["en", "", "de"],)"
    R"( "m_ExternalResources": {"m_Source": "sharedassets0.resource", "m_Offset": 4096, "m_Size": 123456}, "m_HasSplitAlpha": 1})";

// Reads object 1 of the independent writer's file into a fresh clip.
VideoClip* ReadIndependentClip(bool withSplitAlpha, VideoClip* into)
{
    // One type and one object: "type": 0 is the index into the types list, and the id 1 is the one
    // passed to ReadObject below.
    const std::string description = R"({"types": [{"classID": 329, "className": "VideoClip", "version": 1, "fields": [)" +
                                    ClipFields(withSplitAlpha) + R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + kClipValues + "}]}";
    const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
    // An empty result is treated as a failed write and gives null, which the tests catch with an
    // assertion.
    if (file.empty())
        return nullptr;
    SerializedFile* serialized = SerializedFile::Create();
    if (serialized->OpenFromMemory(file.data(), file.size(), 0) != kSerializedFileLoadSucceeded)
    {
        serialized->Release();
        return nullptr;
    }
    // ReadObject fills these two, but the result here depends only on its return value.
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    const bool read = serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *into);
    // The file is released before the clip is returned, since the clip has been filled by then.
    serialized->Release();
    return read ? into : nullptr;
}

TEST_F(VideoClipTest, AFreshClipIsUndeterminedSquareSilentAndEmpty)
{
    // Counting from the present number keeps the test independent of clips that are alive for
    // other reasons.
    const int32_t before = VideoClip::GetLiveClipCount();
    VideoClip* clip = NewObject<VideoClip>();
    EXPECT_EQ(VideoClip::GetLiveClipCount(), before + 1);
    EXPECT_EQ(clip->GetFormat(), 6);
    EXPECT_EQ(clip->GetPixelAspectRatioNumerator(), 1u);
    EXPECT_EQ(clip->GetPixelAspectRatioDenominator(), 1u);
    EXPECT_EQ(clip->GetAudioTrackCount(), 0);
    EXPECT_EQ(clip->GetLength(), 0.0);
    EXPECT_TRUE(clip->GetResourcePath().empty());
    DestroySingleObject(clip);
    EXPECT_EQ(VideoClip::GetLiveClipCount(), before);
}

TEST_F(VideoClipTest, LengthIsFramesOverRateAndZeroForAnUnusableRate)
{
    VideoClip* clip = NewObject<VideoClip>();
    VideoClip::Definition d;
    d.frameCount = 300;
    // 300 frames at 30 per second last 10 seconds. Zero, negative and NaN rates give 0 instead of
    // a division. NaN has its own case because it compares false with everything, so a check for
    // rate <= 0 alone would let it through.
    const struct
    {
        double rate, length;
    } cases[] = {{30.0, 10.0}, {0.0, 0.0}, {-30.0, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const auto& c : cases)
    {
        d.frameRate = c.rate;
        clip->SetDefinition(d);
        EXPECT_EQ(clip->GetLength(), c.length) << c.rate;
    }
    DestroySingleObject(clip);
}

TEST_F(VideoClipTest, TrackArraysResizeTogetherAndIgnoreIndicesPastTheEnd)
{
    VideoClip* clip = MakeThreeTrackClip();
    // Three tracks have the indices 0 to 2, so 3 is the first one past the end. Reading there
    // gives 0 or an empty string.
    EXPECT_EQ(clip->GetAudioChannelCount(3), 0);
    EXPECT_TRUE(clip->GetAudioLanguage(3).empty());
    EXPECT_EQ(clip->GetAudioChannelCount(2), 6);
    EXPECT_EQ(clip->GetAudioLanguage(2), core::string("de"));
    // This write has no track to go to. Track 3 exists further down and must then have a rate of
    // 0, not 1.
    clip->SetAudioSampleRate(3, 1);
    // Shrinking to two drops the third track with its 6 channels, 22050 Hz and "de". Growing again
    // must give blank tracks and not bring those values back, while tracks 0 and 1 keep theirs.
    clip->SetAudioTrackCount(2);
    clip->SetAudioTrackCount(4);
    EXPECT_EQ(clip->GetAudioChannelCount(1), 1);
    EXPECT_EQ(clip->GetAudioSampleRate(1), 44100u);
    EXPECT_EQ(clip->GetAudioLanguage(0), core::string("en"));
    for (uint16_t t = 2; t < 4; ++t)
    {
        EXPECT_EQ(clip->GetAudioChannelCount(t), 0);
        EXPECT_EQ(clip->GetAudioSampleRate(t), 0u);
        EXPECT_TRUE(clip->GetAudioLanguage(t).empty());
    }
    DestroySingleObject(clip);
}

TEST_F(VideoClipTest, TheEnginesBytesEqualTheIndependentWritersAndRoundTrip)
{
    VideoClip* ours = MakeThreeTrackClip();
    dynamic_array<uint8_t> ourBytes(kMemTempAlloc);
    // The expected size adds up to 177 bytes. The odd total shows that nothing is padded after the
    // closing flag.
    WriteObjectToByteArray(*ours, ourBytes);
    // Name 4+5+3, path 4+24, six sizes 24, rate 8, count 8, format 4, channels 4+6+2 (the odd
    // UInt16 array pads), rates 4+12, languages 4+(4+2+2)+(4+0)+(4+2+2), resource 4+22+2+16, flag 1 with no padding.
    EXPECT_EQ(ourBytes.size(), 12u + 28 + 24 + 8 + 8 + 4 + 12 + 16 + 20 + 44 + 1);

    // This clip is read from the Python writer's file and then written by the same function as
    // ours. Equal bytes therefore mean that each stored field was read into its right place.
    VideoClip* theirs = ReadIndependentClip(true, NewObject<VideoClip>());
    ASSERT_NE(theirs, nullptr);
    dynamic_array<uint8_t> theirBytes(kMemTempAlloc);
    WriteObjectToByteArray(*theirs, theirBytes);
    // The sizes are compared first because this form of std::equal reads as many bytes from the
    // second range as the first one has.
    EXPECT_TRUE(ourBytes.size() == theirBytes.size() && std::equal(ourBytes.begin(), ourBytes.end(), theirBytes.begin()));
    EXPECT_EQ(theirs->GetLength(), 10.0);
    EXPECT_TRUE(theirs->HasSplitAlpha());

    // The engine's own bytes are read into a fresh clip and written again, which shows a field
    // that is written but not read back.
    VideoClip* copy = NewObject<VideoClip>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, ourBytes));
    dynamic_array<uint8_t> copyBytes(kMemTempAlloc);
    WriteObjectToByteArray(*copy, copyBytes);
    EXPECT_TRUE(ourBytes.size() == copyBytes.size() && std::equal(ourBytes.begin(), ourBytes.end(), copyBytes.begin()));
    DestroySingleObject(copy);
    DestroySingleObject(theirs);
    DestroySingleObject(ours);
}

// Reading follows the tree stored in the file, so a field missing there leaves the flag false and
// is not an error. The last track's rate and the resource offset show that the fields before it
// still arrive.
TEST_F(VideoClipTest, AStoredTreeWithoutTheSplitAlphaFlagReadsFalse)
{
    VideoClip* clip = ReadIndependentClip(false, NewObject<VideoClip>());
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->HasSplitAlpha());
    EXPECT_EQ(clip->GetAudioSampleRate(2), 22050u);
    EXPECT_EQ(clip->GetExternalResource().m_Offset, 4096u);
    DestroySingleObject(clip);
}
} // namespace
