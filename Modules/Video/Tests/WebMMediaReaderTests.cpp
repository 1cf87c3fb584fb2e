/*
 * Checks the WebM reader against small generated files whose content is known in advance. The
 * pictures carry their own frame number as a bar code, so a decoded picture tells which frame it
 * is, and planes are also compared with a reference decoder's output. Most tests open a file
 * through the fixture, which owns the reader and destroys it after the test; those that create
 * readers locally destroy them themselves. Log captures check the wording and number of errors,
 * and the live reader count shows that failed opens leave nothing behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Media/VideoMediaKind.h"
#include "Modules/Video/Media/WebMMediaReader.h"
#include "Modules/Video/Tests/WebMFixtures.h"
#include "Modules/Video/VideoClip.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace videotests
{
namespace
{
const int kWidth = 64, kHeight = 48, kFrames = 30;

// Holds one reader at a time. Open overwrites the pointer without destroying the old reader, so a
// test that needs several must destroy and clear it in between.
class WebMMediaReaderTest : public WebMFixtureTest
{
protected:
    void TearDown() override
    {
        // The pointer stays set when opening fails, so a reader that never opened is destroyed
        // here too, before the base class tears down.
        if (reader)
            DestroyVideoMedia(reader);
        WebMFixtureTest::TearDown();
    }
    WebMMediaReader* Open(const char* name, const VideoMediaDescription* request = nullptr)
    {
        reader = static_cast<WebMMediaReader*>(CreateVideoMedia(kVideoMediaWebM));
        if (!reader->OpenPath(core::string(WebMFixture(name).c_str()), 'r', request))
            return nullptr;
        return reader;
    }
    WebMMediaReader* reader = nullptr;
};

// The bar code of the picture's top block row; `rowOf` maps a picture row to the buffer's row.
template<class Sample>
int ReadBarCode(Sample sample)
{
    // Eight blocks of 8 pixels span the 64-pixel width, and each is sampled near its middle, away
    // from edges blurred by coding. The leftmost block is bit 0: with blocks 0 and 2 bright the
    // code is 1 + 4 = 5.
    int index = 0;
    for (int b = 0; b < 8; ++b)
        index |= (sample(b * 8 + 4, 4) > 128 ? 1 : 0) << b;
    return index;
}

int BarCodeOfPlane(const Image& y)
{
    // Row 0 is the picture's bottom row.
    return ReadBarCode([&](int x, int row) { return y.GetImageData()[(kHeight - 1 - row) * y.GetRowBytes() + x]; });
}

// Samples the first byte of the four-byte pixel, which is red. Picture row 4 is buffer row 48 - 1
// - 4 = 43.
int BarCodeOfRGBA(const Image& rgba)
{
    return ReadBarCode([&](int x, int row) { return rgba.GetImageData()[(kHeight - 1 - row) * rgba.GetRowBytes() + 4 * x]; });
}

// The frequency (in bins of rate / count) with the largest magnitude between 1 Hz and 2 kHz.
double PeakFrequency(const std::vector<float>& mono, double rate)
{
    // Uses Goertzel's recurrence: one pass over the samples per bin, keeping two state values,
    // with no FFT needed. An empty input makes the bin width infinite, so the loop does not run
    // and the answer is 0.
    const size_t n = mono.size();
    const double binWidth = rate / static_cast<double>(n);
    double best = 0.0, bestFrequency = 0.0;
    // Starting at bin 1 leaves out the constant offset. With 48000 samples at 48000 Hz a bin is 1
    // Hz wide and 2000 bins are tried.
    for (size_t k = 1; k * binWidth <= 2000.0; ++k)
    {
        const double w = 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(n);
        const double c = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        for (float x : mono)
        {
            const double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The squared magnitude of the bin. It orders the bins as the magnitude would, so no root
        // is taken.
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > best)
        {
            best = power;
            bestFrequency = static_cast<double>(k) * binWidth;
        }
    }
    return bestFrequency;
}

TEST_F(WebMMediaReaderTest, DescribesTheFileAndDecodesEveryPlaneAsTheReferenceDecoderDoes)
{
    ASSERT_NE(Open("a.webm"), nullptr);
    const VideoMediaDescription& d = *reader->GetDescription();
    uint32_t w = 0, h = 0;
    d.GetSize(w, h);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    EXPECT_NEAR(d.GetFrameRate(), 30.0f, 1e-3f);
    EXPECT_EQ(d.GetFrameCount(), 30u);
    EXPECT_EQ(d.GetAlphaLayout(), kVideoAlphaNone);
    // Fatal when it fails, since the next lines ask about track 0.
    ASSERT_EQ(d.GetAudioTrackCount(), 1);
    EXPECT_EQ(d.GetAudioChannelCount(0), 2);
    EXPECT_EQ(d.GetAudioSampleRate(0), 48000u);
    EXPECT_NEAR(reader->GetLength(), 1.0, 1e-6);

    const std::vector<uint8_t> ref = ReadWholeFile(WebMFixture("ref.yuv"));
    // One 4:2:0 frame: 64 x 48 = 3072 luma bytes and two chroma planes of 32 x 24 = 768, together
    // 4608.
    const size_t frameBytes = kWidth * kHeight * 3 / 2;
    ASSERT_EQ(ref.size(), frameBytes * kFrames);
    Image y(kWidth, kHeight, TextureFormat::Alpha8), u(kWidth / 2, kHeight / 2, TextureFormat::Alpha8), v(kWidth / 2, kHeight / 2, TextureFormat::Alpha8);
    dynamic_array<float> samples(kMemTempAlloc);
    std::vector<float> all;
    for (int f = 0; f < kFrames; ++f)
    {
        VideoFrameInfo info;
        ASSERT_TRUE(reader->DecodeToPlanes(&y, &u, &v, &info)) << f;
        EXPECT_EQ(info.frame, f);
        EXPECT_NEAR(info.time, f / 30.0, 1e-4);
        // The planes follow each other as Y, U, V: within a frame U starts at byte 3072 and V at
        // 3072 * 5 / 4 = 3840.
        const uint8_t* planes[3] = {&ref[f * frameBytes], &ref[f * frameBytes + kWidth * kHeight], &ref[f * frameBytes + kWidth * kHeight * 5 / 4]};
        const Image* ours[3] = {&y, &u, &v};
        for (int p = 0; p < 3; ++p)
        {
            // The reference rows are tightly packed with the top row first, while the image's rows
            // start at the bottom and are GetRowBytes apart. So rows are compared one by one,
            // flipped, over the plane's width only.
            const int pw = p == 0 ? kWidth : kWidth / 2, ph = p == 0 ? kHeight : kHeight / 2;
            for (int row = 0; row < ph; ++row)
                ASSERT_EQ(std::memcmp(ours[p]->GetImageData() + (ph - 1 - row) * ours[p]->GetRowBytes(), planes[p] + row * pw, pw), 0)
                    << "frame " << f << " plane " << p << " row " << row;
        }
        EXPECT_EQ(BarCodeOfPlane(y), f);
        // Audio is taken after every frame and joined, which gives the whole track by the end of
        // the loop.
        ASSERT_TRUE(reader->TakeAudioSamples(0, samples));
        all.insert(all.end(), samples.begin(), samples.end());
    }
    // Past the end: planes answer false, RGBA answers true and leaves the image as it was.
    EXPECT_FALSE(reader->DecodeToPlanes(&y, &u, &v, nullptr));
    Image rgba(kWidth, kHeight, TextureFormat::RGBA32);
    // A fill pattern in the first and last byte shows whether the call past the end wrote to the
    // picture.
    std::memset(rgba.GetImageData(), 0x5A, rgba.GetRowBytes() * kHeight);
    EXPECT_TRUE(reader->DecodeToRGBA(&rgba, nullptr));
    EXPECT_EQ(rgba.GetImageData()[0], 0x5A);
    EXPECT_EQ(rgba.GetImageData()[rgba.GetRowBytes() * kHeight - 1], 0x5A);

    // The samples are interleaved stereo, so one channel is half of them and the left one sits at
    // the even indices.
    const size_t perChannel = all.size() / 2;
    EXPECT_NEAR(static_cast<double>(perChannel), 48000.0, 1024.0);
    std::vector<float> left(perChannel);
    for (size_t s = 0; s < perChannel; ++s)
        left[s] = all[2 * s];
    // The peak can only fall on a bin, so it may be off by one bin width; the tiny extra covers
    // rounding.
    EXPECT_NEAR(PeakFrequency(left, 48000.0), 440.0, 48000.0 / perChannel + 1e-9);
}

TEST_F(WebMMediaReaderTest, ConvertsToRGBASeeksToAFrameAndRewindsToTheStart)
{
    ASSERT_NE(Open("a.webm"), nullptr);
    Image rgba(kWidth, kHeight, TextureFormat::RGBA32);
    // Decoding moves the reader on: after frame 0 the current frame is 1, the one the next decode
    // will return.
    ASSERT_TRUE(reader->DecodeToRGBA(&rgba, nullptr));
    EXPECT_EQ(BarCodeOfRGBA(rgba), 0);
    EXPECT_EQ(rgba.GetImageData()[3], 255);

    Image y(kWidth, kHeight, TextureFormat::Alpha8), u(kWidth / 2, kHeight / 2, TextureFormat::Alpha8), v(kWidth / 2, kHeight / 2, TextureFormat::Alpha8);
    EXPECT_TRUE(reader->SeekToFrame(1));  // the current frame: nothing to do
    ASSERT_TRUE(reader->SeekToFrame(17));
    VideoFrameInfo info;
    ASSERT_TRUE(reader->DecodeToPlanes(&y, &u, &v, &info));
    EXPECT_EQ(BarCodeOfPlane(y), 17);
    EXPECT_EQ(info.frame, 17);
    EXPECT_NEAR(info.time, 17.0 / 30.0, 1e-4);
    // Frames are numbered 0 to 29, so 30 is already outside the file.
    EXPECT_FALSE(reader->SeekToFrame(30));

    ASSERT_TRUE(reader->Rewind());
    ASSERT_TRUE(reader->DecodeToPlanes(&y, &u, &v, &info));
    EXPECT_EQ(BarCodeOfPlane(y), 0);
    EXPECT_EQ(info.frame, 0);
    EXPECT_EQ(info.time, 0.0);

    // Frame 0 has just been decoded, so the current frame is 1; skipping four passes over frames 1
    // to 4 and the next decode returns 5.
    ASSERT_TRUE(reader->SkipFrames(4));
    ASSERT_TRUE(reader->DecodeToPlanes(&y, &u, &v, &info));
    EXPECT_EQ(BarCodeOfPlane(y), 5);
    EXPECT_EQ(info.frame, 5);

    // Skipping far past the end decodes what is left and only counts the rest.
    ASSERT_TRUE(reader->SkipFrames(1000000));
    // The current frame was 6 after frame 5 was decoded, and the skip adds its full count although
    // the file ends at 30.
    EXPECT_EQ(reader->GetCurrentFrame(), 1000006);
    EXPECT_FALSE(reader->DecodeToPlanes(&y, &u, &v, &info));
}

TEST_F(WebMMediaReaderTest, AFileWrittenToAPipeCountsItsFramesFromTheirTimes)
{
    ASSERT_NE(Open("nodur.webm"), nullptr);
    EXPECT_EQ(reader->GetFrameCount(), 30);
    // The length may be off by one frame here, unlike in the test of a.webm, where it must match
    // to a microsecond.
    EXPECT_NEAR(reader->GetLength(), 1.0, 1.0 / 30.0);
    Image y(kWidth, kHeight, TextureFormat::Alpha8), u(kWidth / 2, kHeight / 2, TextureFormat::Alpha8), v(kWidth / 2, kHeight / 2, TextureFormat::Alpha8);
    int decoded = 0;
    // The expectation also advances the count, so each picture must carry the next number, with no
    // frame lost or repeated.
    while (reader->DecodeToPlanes(&y, &u, &v, nullptr))
        EXPECT_EQ(BarCodeOfPlane(y), decoded++);
    EXPECT_EQ(decoded, 30);
}

TEST_F(WebMMediaReaderTest, FilesItCannotPlayAreReportedByTheirOwnMessages)
{
    const std::vector<uint8_t> a = ReadWholeFile(WebMFixture("a.webm"));
    // Ten bytes are too few for the header to parse. The missing file is expected to give the same
    // message as this one.
    folder.WriteFile("head.webm", std::string(a.begin(), a.begin() + 10));
    const std::string head = At("head.webm");
    const struct
    {
        std::string path, message;
    } cases[] = {
        {WebMFixture("vp9.webm"), "Error: Unsupported video codec 'VP9' found in " + WebMFixture("vp9.webm")},
        {WebMFixture("audio.webm"), "Error: No video tracks were found in " + WebMFixture("audio.webm")},
        {head, "Error: Unable to read movie header for " + head + "\n\nmkvparser::EBMLHeader::Parse() failed"},
        {At("missing.webm"), "Error: Unable to read movie header for " + At("missing.webm") + "\n\nmkvparser::EBMLHeader::Parse() failed"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        WebMMediaReader* r = static_cast<WebMMediaReader*>(CreateVideoMedia(kVideoMediaWebM));
        // The path is given with an upper-case scheme, while the expected messages name the bare
        // path: the prefix has to be recognised in capitals and removed.
        EXPECT_FALSE(r->OpenPath(core::string(("FILE://" + c.path).c_str()), 'r', nullptr)) << c.path;
        EXPECT_FALSE(r->IsOpen());
        // One entry in all: a failing open must not log a second, more general message after its
        // own.
        EXPECT_EQ(log.Entries().size(), 1u) << log.All();
        EXPECT_TRUE(log.Contains(c.message.c_str())) << log.All();
        DestroyVideoMedia(r);
    }
}

TEST_F(WebMMediaReaderTest, AnOpusTrackKeepsAnEmptyEntryAndTheVideoPlays)
{
    // The capture has to stand before the file is opened, since the message is written during the
    // opening.
    LogCapture log;
    ASSERT_NE(Open("opus.webm"), nullptr);
    const std::string message = "Error: Unsupported codec 'OPUS' found in audio track 0 of " + WebMFixture("opus.webm");
    EXPECT_TRUE(log.Contains(message.c_str())) << log.All();
    // The track that cannot be decoded still takes its place in the list, with 0 channels, and
    // asking it for samples answers false. The picture is not affected.
    ASSERT_EQ(reader->GetDescription()->GetAudioTrackCount(), 1);
    EXPECT_EQ(reader->GetDescription()->GetAudioChannelCount(0), 0);
    dynamic_array<float> samples(kMemTempAlloc);
    EXPECT_FALSE(reader->TakeAudioSamples(0, samples));
    Image rgba(kWidth, kHeight, TextureFormat::RGBA32);
    EXPECT_TRUE(reader->DecodeToRGBA(&rgba, nullptr));
}

TEST_F(WebMMediaReaderTest, AnAlphaStreamLandsInTheRightHalfOfTheLumaPlane)
{
    ASSERT_NE(Open("alpha.webm"), nullptr);
    EXPECT_EQ(reader->GetDescription()->GetAlphaLayout(), kVideoAlphaSeparateStream);
    // The luma plane is twice as wide: colour fills columns 0 to 63 and alpha columns 64 to 127.
    // The chroma planes keep the size that belongs to the colour picture.
    Image y(2 * kWidth, kHeight, TextureFormat::Alpha8), u(kWidth / 2, kHeight / 2, TextureFormat::Alpha8), v(kWidth / 2, kHeight / 2, TextureFormat::Alpha8);
    // Cleared first, so that a right half the decoder did not write reads as 0 and fails the check
    // for 250 or more.
    std::memset(y.GetImageData(), 0, y.GetRowBytes() * kHeight);
    ASSERT_TRUE(reader->DecodeToPlanes(&y, &u, &v, nullptr));
    EXPECT_EQ(BarCodeOfPlane(y), 0);
    // The source's alpha is opaque everywhere; lossy coding keeps it within a step or two.
    for (int row = 0; row < kHeight; row += 7)
        for (int x = kWidth; x < 2 * kWidth; x += 5)
            EXPECT_GE(y.GetImageData()[row * y.GetRowBytes() + x], 250) << x << "," << row;
    // The RGBA picture has the plain width of 64, with the second stream's value in each pixel's
    // fourth byte.
    Image rgba(kWidth, kHeight, TextureFormat::RGBA32);
    ASSERT_TRUE(reader->DecodeToRGBA(&rgba, nullptr));
    EXPECT_GE(rgba.GetImageData()[3], 250);
}

// A key frame whose header names a larger picture than its track's (the colour frame or the
// alpha frame beside it) is refused before the decoder sizes its buffers by it, with one error.
TEST_F(WebMMediaReaderTest, AKeyFrameOfAnotherSizeThanItsTrackIsRefused)
{
    const std::vector<uint8_t> original = ReadWholeFile(WebMFixture("alpha.webm"));
    // The first key frame start code is the colour picture's, the second the alpha picture's.
    std::vector<size_t> startCodes;
    // The bound of seven bytes covers the three of the start code and the four of the size behind
    // it, so the writes below stay inside the file.
    for (size_t at = 0; at + 7 <= original.size() && startCodes.size() < 2; ++at)
        if (original[at] == 0x9D && original[at + 1] == 0x01 && original[at + 2] == 0x2A)
            startCodes.push_back(at);
    ASSERT_EQ(startCodes.size(), 2u);
    for (size_t which = 0; which < 2; ++which)
    {
        // A fresh copy for each pass, so that just one of the two headers is changed.
        std::vector<uint8_t> bytes = original;
        // 14-bit width and height after the start code: 4000 x 3000.
        bytes[startCodes[which] + 3] = 4000 & 0xFF;
        // The sizes are stored low byte first: 4000 is 0x0FA0, giving A0 0F, and 3000 is 0x0BB8,
        // giving B8 0B. The top two bits of each pair hold VP8's scaling and stay 0.
        bytes[startCodes[which] + 4] = 4000 >> 8;
        bytes[startCodes[which] + 5] = 3000 & 0xFF;
        bytes[startCodes[which] + 6] = 3000 >> 8;
        reader = static_cast<WebMMediaReader*>(CreateVideoMedia(kVideoMediaWebM));
        // Opening still succeeds, because the track's own entry keeps saying 64 x 48. The mismatch
        // shows up when the frame is decoded.
        ASSERT_TRUE(reader->OpenBytes(core::string("wide.webm"), bytes.data(), bytes.size(), nullptr)) << which;
        Image y(2 * kWidth, kHeight, TextureFormat::Alpha8), u(kWidth / 2, kHeight / 2, TextureFormat::Alpha8), v(kWidth / 2, kHeight / 2, TextureFormat::Alpha8);
        LogCapture log;
        EXPECT_FALSE(reader->DecodeToPlanes(&y, &u, &v, nullptr)) << which;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << which << log.All();
        EXPECT_TRUE(log.Contains("a frame of 4000 x 3000 in a 64 x 48 video track is refused")) << log.All();
        // The reader goes before the bytes it was opened on leave scope. Clearing the pointer
        // keeps TearDown from destroying it again.
        DestroyVideoMedia(reader);
        reader = nullptr;
    }
}

TEST_F(WebMMediaReaderTest, ASplitAlphaRequestHalvesTheWidthOfAFileWithoutAlpha)
{
    // A split layout means that colour and alpha share the picture side by side, so the described
    // width is 64 / 2 = 32 and the height stays 48.
    PlainVideoMediaDescription request;
    request.SetAlphaLayout(kVideoAlphaSplit);
    ASSERT_NE(Open("a.webm", &request), nullptr);
    uint32_t w = 0, h = 0;
    reader->GetDescription()->GetSize(w, h);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 48u);
    EXPECT_EQ(reader->GetDescription()->GetAlphaLayout(), kVideoAlphaSplit);
}

TEST_F(WebMMediaReaderTest, AFileCutShortPlaysUpToItsLastWholeBlock)
{
    const std::vector<uint8_t> a = ReadWholeFile(WebMFixture("a.webm"));
    // Keeps the first 60 percent of the bytes. Multiplying before dividing avoids losing the
    // fraction in integer arithmetic.
    folder.WriteFile("cut.webm", std::string(a.begin(), a.begin() + a.size() * 6 / 10));
    reader = static_cast<WebMMediaReader*>(CreateVideoMedia(kVideoMediaWebM));
    ASSERT_TRUE(reader->OpenPath(core::string(At("cut.webm").c_str()), 'r', nullptr));
    Image y(kWidth, kHeight, TextureFormat::Alpha8), u(kWidth / 2, kHeight / 2, TextureFormat::Alpha8), v(kWidth / 2, kHeight / 2, TextureFormat::Alpha8);
    int decoded = 0;
    // The limit of 40 ends the loop even if the reader never reported the end. The frames that do
    // come must still be in order from 0.
    while (decoded < 40 && reader->DecodeToPlanes(&y, &u, &v, nullptr))
        EXPECT_EQ(BarCodeOfPlane(y), decoded++);
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, 30);
}

TEST_F(WebMMediaReaderTest, OnlyWebMHasAReaderAndAClosedReaderCountsNoFrames)
{
    // Kinds without a reader answer null instead of a reader that cannot open.
    for (int32_t kind : {0, 3, 6})
        EXPECT_EQ(CreateVideoMedia(kind), nullptr) << kind;
    // Counts are compared with the number alive at the start, so the test does not depend on what
    // ran before it.
    const int32_t live = GetLiveWebMReaderCount();
    VideoMediaReader* fresh = CreateVideoMedia(kVideoMediaWebM);
    EXPECT_EQ(GetLiveWebMReaderCount(), live + 1);
    // A reader with no file open answers -1, which cannot be mistaken for a file of 0 frames.
    EXPECT_EQ(fresh->GetFrameCount(), -1);
    // The file exists and opens for reading elsewhere, so it is the mode 'w' that makes this fail.
    EXPECT_FALSE(fresh->OpenPath(core::string(WebMFixture("a.webm").c_str()), 'w', nullptr));
    DestroyVideoMedia(fresh);
    EXPECT_EQ(GetLiveWebMReaderCount(), live);
}

// The conversion can leave the byte range: luma 255 with a red difference of 127 gives (17686 +
// 12954) >> 6 = 478, which becomes 255, and strong negative differences give values below 0.
uint8_t ClampToByte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// An odd width and height give chroma planes of one column and one row more than half the picture:
// the RGBA picture must pair every pixel with its own chroma samples, bottom row first, as the
// reference decoder's planes and the BT.601 fixed-point formula give them.
TEST_F(WebMMediaReaderTest, AnOddSizedPictureConvertsToRGBAFromTheReferenceDecodersPlanes)
{
    // Chroma sizes are rounded up: 97 x 55 pixels have chroma planes of 49 x 28, so a frame takes
    // 5335 + 2 * 1372 = 8079 bytes.
    const int w = 97, h = 55, cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t frameBytes = static_cast<size_t>(w * h + 2 * cw * ch);
    const std::vector<uint8_t> ref = ReadWholeFile(WebMFixture("odd.yuv"));
    ASSERT_NE(Open("odd.webm"), nullptr);
    // An empty reference would pass the remainder check below and skip the loop, so nothing would
    // be compared.
    ASSERT_GT(ref.size(), 0u);
    ASSERT_EQ(ref.size() % frameBytes, 0u);
    Image rgba(w, h, TextureFormat::RGBA32);
    for (size_t f = 0; f < ref.size() / frameBytes; ++f)
    {
        ASSERT_TRUE(reader->DecodeToRGBA(&rgba, nullptr)) << f;
        const uint8_t* y = ref.data() + f * frameBytes;
        const uint8_t* u = y + w * h;
        const uint8_t* v = u + cw * ch;
        int wrong = 0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
            {
                // The buffer's first row is the picture's last. Its last pixel, at column 96 and
                // picture row 54, uses chroma column 48 and row 27, the final ones of the 49 and
                // 28.
                const int pictureRow = h - 1 - row;
                const int cb = u[(pictureRow / 2) * cw + x / 2] - 128, cr = v[(pictureRow / 2) * cw + x / 2] - 128;
                // The factors are in 64ths, which the shift by 6 takes out again. Luma 16 gives 0,
                // and 235 without colour gives 74 * 219 >> 6 = 253.
                const int e = 74 * (y[pictureRow * w + x] - 16);
                const uint8_t expected[4] = {ClampToByte((e + 102 * cr) >> 6), ClampToByte((e - 25 * cb - 52 * cr) >> 6), ClampToByte((e + 127 * cb) >> 6), 255};
                const uint8_t* got = rgba.GetImageData() + row * rgba.GetRowBytes() + 4 * x;
                // Every wrong pixel is counted, but just the first three of a frame are printed,
                // so a broken conversion does not flood the output.
                if (std::memcmp(got, expected, 4) != 0 && wrong++ < 3)
                    ADD_FAILURE() << "frame " << f << " pixel " << x << "," << row << ": " << int(got[0]) << " " << int(got[1]) << " " << int(got[2])
                                  << " where " << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
            }
        EXPECT_EQ(wrong, 0) << "frame " << f;
    }
}

// The fixed-kind openers in their order: only WebM has a reader here, and it opens only for
// reading, with the playback's request passed on (a split alpha layout halves the width); a
// reader that fails to open is destroyed. The reserved operations answer 0.
TEST_F(WebMMediaReaderTest, TheFixedKindOpenersOpenOnlyAWebMReaderForReading)
{
    const core::string path(WebMFixture("a.webm").c_str());
    PlainVideoMediaDescription split;
    split.SetAlphaLayout(kVideoAlphaSplit);
    const int32_t live = GetLiveWebMReaderCount();
    for (int i = 0; i < kFixedKindMediaOpenerCount; ++i)
    {
        VideoMediaReader* opened = kFixedKindMediaOpeners[i](path, &split);
        // Opener 4 alone may succeed, although all of them are given the same readable file.
        EXPECT_EQ(opened != nullptr, i == 4) << "opener " << i;
        // The live count rises with a returned reader and stays put for a null one, which shows
        // that an opener that failed kept nothing.
        EXPECT_EQ(GetLiveWebMReaderCount(), live + (opened != nullptr ? 1 : 0)) << "opener " << i;
        if (opened == nullptr)
            continue;
        EXPECT_EQ(opened->GetFrameCount(), kFrames);
        uint32_t w = 0, h = 0;
        opened->GetDescription()->GetSize(w, h);
        // Half the file's width can only come from the split layout, so the request did reach the
        // reader.
        EXPECT_EQ(w, uint32_t(kWidth / 2));
        const int32_t reserved[] = {opened->Reserved3(), opened->Reserved11(), opened->Reserved12(),
                                    opened->Reserved13(), opened->Reserved14(), opened->Reserved21()};
        for (int32_t answer : reserved)
            EXPECT_EQ(answer, 0);
        DestroyMediaReader(opened);
    }
    EXPECT_EQ(GetLiveWebMReaderCount(), live);
}

TEST_F(WebMMediaReaderTest, AClipWhoseSourceLeavesTheDataFolderOpensNothing)
{
    // The object model has to be set up before a VideoClip can be created as an engine object.
    playertests::EnsurePlayerObjectModel();
    VideoClip* clip = NewObject<VideoClip>();
    VideoClip::Definition d;
    d.format = kVideoMediaWebM;
    d.resource.m_Source = core::string("../../etc/passwd");
    clip->SetDefinition(d);
    LogCapture log;
    // The clip's own format, path, offset and size are passed on as they are. The refusal must
    // give null and a single error that names the path as it was set.
    EXPECT_EQ(CreateMediaReader(clip->GetFormat(), clip->GetResourcePath(), clip->GetExternalResource().m_Offset, clip->GetExternalResource().m_Size, nullptr),
              nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(log.Contains("../../etc/passwd"));
    DestroySingleObject(clip);
}
} // namespace
} // namespace videotests
