// What a source and the whole mix let scripts see of their sound: the last output frames and their
// spectrum, a 1 kHz tone peaking in its bin.
#include <algorithm>
#include <vector>
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
namespace
{
size_t PeakBin(const std::vector<float>& values)
{
    return size_t(std::max_element(values.begin(), values.end()) - values.begin());
}
} // namespace

using AudioSourceSpectrum = AudioSourceTest;

TEST_F(AudioSourceSpectrum, ASourceThatNeverPlayedShowsZeros)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    std::vector<float> values(1024, 5.0f);
    source->GetOutputData(values.data(), 1024, 0);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; }));
    std::fill(values.begin(), values.end(), 5.0f);
    source->GetSpectrumData(values.data(), 1024, 0, 3);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(AudioSourceSpectrum, AToneOf1kHzPeaksInItsBinForTheSourceAndTheMix)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    source->SetLoop(true);
    source->Play();
    AudioFrame();
    Mix(8192);
    // Bin k covers k x 24000 / 1024 Hz: 1000 Hz lies at 42.7.
    const double expected = 1000.0 / (24000.0 / 1024.0);
    for (int window = 0; window <= 5; ++window)
    {
        std::vector<float> values(1024, -1.0f);
        source->GetSpectrumData(values.data(), 1024, 0, window);
        EXPECT_NEAR(double(PeakBin(values)), expected, 1.0) << "window " << window;
        std::vector<float> mix(1024, -1.0f);
        AudioOutputDataResult result = GetSpectrumDataHelper(mix.data(), 1024, 0, window);
        EXPECT_TRUE(result.ok);
        EXPECT_NEAR(double(PeakBin(mix)), expected, 1.0) << "window " << window;
    }
    // A mono tone at half scale, panned to the centre at constant power: about 0.35 per side.
    std::vector<float> values(1024);
    source->GetSpectrumData(values.data(), 1024, 0, 0);
    EXPECT_NEAR(*std::max_element(values.begin(), values.end()), 0.5f * 0.7071f, 0.1f);

    // Channels the mix does not have and unknown windows write nothing.
    const struct
    {
        int channel, window, count;
    } refused[] = {{2, 0, 1024}, {-2, 0, 1024}, {0, 6, 1024}, {0, -1, 1024}, {0, 0, 1000}, {0, 0, 16384}};
    for (const auto& c : refused)
    {
        std::vector<float> untouched(size_t(c.count), 7.0f);
        LogCapture log;
        source->GetSpectrumData(untouched.data(), c.count, c.channel, c.window);
        EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](float v) { return v == 7.0f; })) << c.channel << " " << c.window;
    }
    std::vector<float> untouched(1024, 7.0f);
    AudioOutputDataResult invalid = GetSpectrumDataHelper(untouched.data(), 1024, 2, 0);
    EXPECT_FALSE(invalid.ok);
    EXPECT_STREQ(invalid.error, "AudioListener.GetSpectrumDataHelper failed; invalid channel");
    EXPECT_EQ(untouched[0], 7.0f);
}
} // namespace audiotests
