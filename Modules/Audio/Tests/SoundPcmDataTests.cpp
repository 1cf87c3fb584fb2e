/*
 * Checks sample access at two levels. The plain tests convert single values between floats and
 * signed PCM bytes, while the fixture tests write and read whole sounds through SoundHandleAPI,
 * covering length limits, wrapping, bad offsets and refused kinds of sound. Output buffers are
 * filled beforehand with a value the code under test would not produce, so an element that was
 * wrongly written, or wrongly skipped, shows up in the comparison.
 */
#include "Modules/Audio/sound/SoundPcmConversion.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/Audio/Tests/SoundLayerFixture.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

// One pairing of a float and its encoded form, used for storing in one test and for loading in the
// other. The bytes run from lowest to highest, and their number is also the size passed to the
// converter: 0.5 in 24 bits is 0x400000, listed as 00 00 40.
struct StoredValue
{
    SoundFormat format;
    float value;
    std::vector<uint8_t> bytes;
};

// Full scale and beyond store the extreme codes instead of wrapping into the opposite sign.
TEST(SoundPcmConversion, StoresTruncatedClampedCodes)
{
    // Not a number has no place in the range, so clamping alone does not settle it; the expected
    // code is 0, which is silence.
    const float nan = std::nanf("");
    const StoredValue cases[] = {
        {SOUND_FORMAT_PCM8, 0.5f, {64}},
        {SOUND_FORMAT_PCM8, 1.0f, {0x7f}},
        {SOUND_FORMAT_PCM8, -1.0f, {0x80}},
        {SOUND_FORMAT_PCM16, 1.0f, {0xff, 0x7f}},
        {SOUND_FORMAT_PCM16, -1.0f, {0x00, 0x80}},
        {SOUND_FORMAT_PCM16, 3.0f, {0xff, 0x7f}},
        {SOUND_FORMAT_PCM16, -3.0f, {0x00, 0x80}},
        {SOUND_FORMAT_PCM16, nan, {0x00, 0x00}},
        {SOUND_FORMAT_PCM16, -0.00002f, {0x00, 0x00}},  // -0.66 truncates toward zero
        {SOUND_FORMAT_PCM16, -0.00004f, {0xff, 0xff}},  // -1.31
        {SOUND_FORMAT_PCM24, 0.5f, {0x00, 0x00, 0x40}},
        {SOUND_FORMAT_PCM24, 1.0f, {0xff, 0xff, 0x7f}},
        {SOUND_FORMAT_PCM24, -1.0f, {0x00, 0x00, 0x80}},
    };
    for (const StoredValue& c : cases)
    {
        // Four bytes are one more than the widest value tested, so the byte after the value always
        // exists and must still be 0xAA.
        uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(StorePcmValues(c.format, &c.value, out, c.bytes.size()), 1u);
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << c.format << " " << c.value;
        EXPECT_EQ(out[c.bytes.size()], 0xAA) << "wrote past the value";
    }
}

TEST(SoundPcmConversion, LoadsSignedCodesAsFractionsOfFullScale)
{
    // The range is not symmetric: the lowest code is exactly -1, but the highest 16-bit code is
    // 32767 / 32768. Every divisor is a power of two, so the results are exact and can be compared
    // with ==.
    const StoredValue cases[] = {
        {SOUND_FORMAT_PCM8, -1.0f, {0x80}},
        {SOUND_FORMAT_PCM8, 0.5f, {0x40}},
        {SOUND_FORMAT_PCM16, -1.0f, {0x00, 0x80}},
        {SOUND_FORMAT_PCM16, 32767.0f / 32768.0f, {0xff, 0x7f}},
        {SOUND_FORMAT_PCM24, -1.0f, {0x00, 0x00, 0x80}},
        {SOUND_FORMAT_PCM24, 0.5f, {0x00, 0x00, 0x40}},
        {SOUND_FORMAT_PCM24, -1.0f / 8388608.0f, {0xff, 0xff, 0xff}},
    };
    for (const StoredValue& c : cases)
    {
        float value = 7.0f;
        EXPECT_EQ(LoadPcmValues(c.format, c.bytes.data(), c.bytes.size(), &value), 1u);
        EXPECT_EQ(value, c.value) << c.format;
    }
}

TEST(SoundPcmConversion, FloatsCopyWholeValuesAndOtherFormatsNothing)
{
    const float values[2] = {1.5f, -2.0f};
    float out[2] = {};
    // Seven bytes have room for one whole 4-byte float, so the second output stays 0. With eight
    // bytes, below, both values are copied.
    EXPECT_EQ(StorePcmValues(SOUND_FORMAT_PCMFLOAT, values, out, 7), 1u);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(LoadPcmValues(SOUND_FORMAT_PCMFLOAT, values, 8, out), 2u);
    EXPECT_EQ(out[1], -2.0f);
    // A size of 0 marks a format the converter does not handle, and storing in that format
    // accordingly converts 0 values.
    EXPECT_EQ(PcmBytesPerValue(SOUND_FORMAT_PCM32), 0u);
    EXPECT_EQ(StorePcmValues(SOUND_FORMAT_PCM32, values, out, 8), 0u);
}

// A sound of `frames` frames made from caller-built info, loaded at once.
class SoundPcmData : public SoundLayer
{
protected:
    // The length passed on is in bytes, so 5 stereo frames give 5 * 2 * 2 = 20. A failed creation
    // is recorded with EXPECT, because ASSERT cannot be used in a function that returns a value;
    // the caller then gets whatever handle the creation left.
    SoundHandle MakeSound(unsigned frames, int channels, uint32_t flags = 0, Mode extraMode = 0)
    {
        CreateSoundExInfo info = {};
        info.cbSize = sizeof(info);
        info.length = frames * channels * sizeof(int16_t);
        info.numChannels = channels;
        info.defaultFrequency = 44100;
        info.format = SOUND_FORMAT_PCM16;
        SoundHandle made;
        EXPECT_EQ(sounds->CreateSoundInternal(nullptr, MODE_OPENUSER | MODE_CREATESAMPLE | extraMode, &info, made, flags), OK);
        return made;
    }
    // Allocates one value per frame, which fits mono sounds only. The -9 fill exposes any frame
    // the read did not reach.
    static std::vector<float> Read(SoundHandle& sound, unsigned frames)
    {
        std::vector<float> values(frames, -9.0f);
        EXPECT_TRUE(SoundHandleAPI(sound).GetData(values.data(), frames, 0));
        return values;
    }
};

TEST_F(SoundPcmData, QueriesAnswerTheLoadedSoundAndZeroWithoutOne)
{
    SoundHandle sound = MakeSound(5, 2);
    SoundHandleAPI api(sound);
    EXPECT_EQ(api.GetLoadState(), kSoundLoaded);
    EXPECT_EQ(api.GetLengthPCM(), 5u);
    EXPECT_EQ(api.GetNumChannels(), 2);
    EXPECT_EQ(api.GetFrequency(), 44100.0f);
    // Ten samples held as floats take 40 bytes, and the reported memory must exceed that.
    EXPECT_GT(api.GetMemoryInfo(false), 5u * 2 * sizeof(float));
    EXPECT_EQ(api.GetMemoryInfo(true), api.GetMemoryInfo(false));

    // Without a sound every query answers zero, null or not loaded, and both transfers return
    // false. The 3.0 in value must survive the refused read.
    SoundHandleAPI none(nullptr);
    float value = 3.0f;
    EXPECT_EQ(none.GetLoadState(), kSoundNotLoaded);
    EXPECT_EQ(none.GetLengthPCM(), 0u);
    EXPECT_EQ(none.GetLengthMS(), 0.0f);
    EXPECT_EQ(none.GetFrequency(), 0.0f);
    EXPECT_EQ(none.GetMemoryInfo(true), 0u);
    EXPECT_EQ(none.GetSampleClip(), nullptr);
    EXPECT_FALSE(none.SetData(&value, 1, 0));
    EXPECT_FALSE(none.GetData(&value, 1, 0));
    EXPECT_EQ(value, 3.0f);
}

TEST_F(SoundPcmData, WritesAreCutToTheSoundAndWrapFromItsEnd)
{
    // In the second case 0.1 and 0.2 land on frames 3 and 4, then 0.3 and 0.4 wrap to frames 0 and
    // 1, leaving frame 2 silent. The comparison is exact, so a trip through 16-bit codes would
    // fail it: 0.1 is 3276.8 / 32768.
    const float ten[10] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    struct Case
    {
        unsigned samples, offset;
        std::vector<float> stored;
        const char* warning;
    } cases[] = {
        {10, 0, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, "Data too long to fit the audioclip: [UNLOADED]. 5 sample(s) discarded"},
        {4, 3, {0.3f, 0.4f, 0.0f, 0.1f, 0.2f}, nullptr},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new sound, so frames it leaves unwritten are still 0.
        SoundHandle sound = MakeSound(5, 1);
        LogCapture log;
        EXPECT_TRUE(SoundHandleAPI(sound).SetData(ten, c.samples, c.offset));
        EXPECT_EQ(Read(sound, 5), c.stored) << c.samples << " at " << c.offset;
        EXPECT_EQ(log.Count("Data too long"), c.warning ? 1u : 0u);
        if (c.warning)
        {
            EXPECT_TRUE(log.Contains(c.warning)) << log.All();
        }
    }
}

TEST_F(SoundPcmData, ReadsCutToTheSoundAndWrapFromItsEnd)
{
    SoundHandle sound = MakeSound(5, 1);
    const float five[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    ASSERT_TRUE(SoundHandleAPI(sound).SetData(five, 5, 0));
    LogCapture log;
    // Eight values are requested from five frames, so the last three must keep their -9.
    std::vector<float> out(8, -9.0f);
    EXPECT_TRUE(SoundHandleAPI(sound).GetData(out.data(), 8, 0));
    EXPECT_EQ(out, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, -9.0f, -9.0f, -9.0f}));
    EXPECT_TRUE(log.Contains("Data longer than the AudioClip: [UNLOADED]. 5 sample(s) copied"));
    // Starting at frame 4, the read takes the last frame and then frames 0 and 1.
    EXPECT_TRUE(SoundHandleAPI(sound).GetData(out.data(), 3, 4));
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.1f);
    EXPECT_EQ(out[2], 0.2f);
}

// An offset outside the sound is refused by the lock: logged, and the caller's array keeps its
// contents.
TEST_F(SoundPcmData, AnOffsetOutsideTheSoundLeavesTheArrayUntouched)
{
    SoundHandle sound = MakeSound(5, 1);
    // 5 is the first offset past the end, and 0xFFFFFFFF is one where adding a length would wrap
    // round to a small number.
    for (unsigned offset : {5u, 7u, 0xFFFFFFFFu})
    {
        LogCapture log;
        std::vector<float> out(2, -9.0f);
        EXPECT_FALSE(SoundHandleAPI(sound).GetData(out.data(), 2, offset)) << offset;
        EXPECT_EQ(out, (std::vector<float>{-9.0f, -9.0f}));
        // Counted before SetData is tried, so the single entry belongs to the read.
        EXPECT_EQ(log.Count("Error executing"), 1u) << log.All();
        EXPECT_FALSE(SoundHandleAPI(sound).SetData(out.data(), 2, offset));
    }
}

TEST_F(SoundPcmData, StreamsAndSharedSamplesRefuseAccess)
{
    SoundHandle stream = sounds->GetHandle(resource, -1, MODE_CREATESTREAM, 0, false);
    ASSERT_TRUE(stream.IsValid());
    // This is an ordinary sample in memory that merely carries the streamed flag, whereas the
    // sound above is opened as a stream. The two are refused with different messages.
    SoundHandle shared = MakeSound(5, 1, kSoundFlagStreamed);
    float values[2] = {0.25f, 0.25f};
    LogCapture log;
    EXPECT_FALSE(SoundHandleAPI(stream).SetData(values, 2, 0));
    EXPECT_TRUE(log.Contains("Cannot set data on streamed samples."));
    EXPECT_FALSE(SoundHandleAPI(stream).GetData(values, 2, 0));
    EXPECT_TRUE(log.Contains("Cannot get data from streamed samples."));
    EXPECT_FALSE(SoundHandleAPI(shared).SetData(values, 2, 0));
    EXPECT_TRUE(log.Contains("Cannot set data on shared sample"));
    // Reading does not look at the clip's stream flag.
    EXPECT_TRUE(SoundHandleAPI(shared).GetData(values, 2, 0));
    // The 0.25 placed here earlier has been overwritten with silence, which also proves that the
    // refused write stored nothing.
    EXPECT_EQ(values[0], 0.0f);
}
} // namespace audiotests
