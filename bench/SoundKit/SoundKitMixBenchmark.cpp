// Mixing many voices through the kit's offline mode against a plain loop that sums the same voices
// with the same gains, in the same run. At pitch 1 the reference is the bare summing loop (goal:
// ours <= 1.5x its time); at pitch 1.13 it also resamples each voice with libsamplerate's
// src_process called directly (goal: ours <= 1.2x). "ratio" is our time over the reference's;
// "realtime" is how many blocks of audio one core mixes in a block's duration.
#include "External/SoundKit/SoundKit.h"
#include "bench/BenchRatioReporter.h"

#include <chrono>
#include <cmath>
#include <samplerate.h>
#include <vector>

namespace
{
using namespace SoundKit;

constexpr int kRate = 48000;
constexpr unsigned int kBlock = 1024;
// Two seconds, or 96000 frames: 93.75 blocks, so the end of a sound doesn't fall on a block
// boundary.
constexpr uint32_t kSoundFrames = 2 * kRate;
constexpr int kSounds = 8;

// Interleaved stereo, a sine on the left and a cosine on the right. The index scales the frequency
// so that the sounds differ: the left side is about 76 Hz for index 0 and 611 Hz for index 7.
std::vector<float> MakeSamples(int index)
{
    std::vector<float> samples(size_t(kSoundFrames) * 2);
    for (uint32_t i = 0; i < kSoundFrames; ++i)
    {
        samples[2 * i] = float(0.3 * std::sin(0.01 * (index + 1) * i));
        samples[2 * i + 1] = float(0.3 * std::cos(0.013 * (index + 1) * i));
    }
    return samples;
}

// Cycles through seven gains from 0.5 to 0.8; voice 9 gets 0.5 + 2 * 0.05 = 0.6. Both the kit's
// channels and the reference voices use it, so the two mixes match in level.
float Gain(int voice) { return 0.5f + float(voice % 7) * 0.05f; }

struct ReferenceVoice
{
    // Borrowed from the sample vectors in BM_MixVoices, which must outlive the voice.
    const float* samples;
    // Counted in stereo frames, hence the factor of 2 wherever it indexes the samples.
    uint32_t position;
    float gain;
    // The converter carries its position between input frames from call to call, so voices can't
    // share one. BM_MixVoices creates it and deletes it after the loop.
    SRC_STATE* resampler;
};

// The reference: each voice read (and resampled when pitched) into a scratch block, then summed
// into the output at its gain.
void ReferenceBlock(std::vector<ReferenceVoice>& voices, double pitch, float* out, float* scratch)
{
    // Voices are added to the output, so it must start from silence.
    std::fill(out, out + kBlock * 2, 0.0f);
    for (ReferenceVoice& voice : voices)
    {
        const float* in;
        if (pitch == 1.0)
        {
            // A block is read in one piece and never straddles the end. After 93 blocks the
            // position is 95232, and 95232 + 1024 exceeds 96000, so the voice restarts and the
            // last 768 frames go unread.
            if (voice.position + kBlock > kSoundFrames)
                voice.position = 0;
            in = voice.samples + size_t(voice.position) * 2;
            voice.position += kBlock;
        }
        else
        {
            unsigned int produced = 0;
            // Near the end of the sound the converter can run out of input before the block is
            // full; the loop then wraps the position and asks for the rest.
            while (produced < kBlock)
            {
                if (voice.position >= kSoundFrames)
                    voice.position = 0;
                // Zeroed, so end_of_input stays 0 and the converter treats the wrapped sound as
                // one continuing stream.
                SRC_DATA data{};
                data.data_in = voice.samples + size_t(voice.position) * 2;
                // Offers all that is left of the sound; the output limit stops the converter,
                // which reports what it used. A full block at pitch 1.13 takes about 1157 input
                // frames.
                data.input_frames = long(kSoundFrames - voice.position);
                data.data_out = scratch + size_t(produced) * 2;
                data.output_frames = long(kBlock - produced);
                // The ratio is output rate over input rate, the inverse of pitch: 1.13 gives about
                // 0.885.
                data.src_ratio = 1.0 / pitch;
                src_process(voice.resampler, &data);
                voice.position += uint32_t(data.input_frames_used);
                produced += unsigned(data.output_frames_gen);
            }
            in = scratch;
        }
        // Held in a local because out is also a float pointer: the compiler might otherwise have
        // to reload the gain after each write.
        float gain = voice.gain;
        for (unsigned int i = 0; i < kBlock * 2; ++i)
            out[i] += in[i] * gain;
    }
}

// An iteration mixes one block with the kit and then one with the reference, so the library's own
// time covers both. The comparison comes from the two clock sums, reported as counters.
void BM_MixVoices(benchmark::State& state)
{
    const int voiceCount = int(state.range(0));
    // Benchmark arguments are integers, so pitch arrives in hundredths. 100 gives exactly 1.0,
    // which the equality test in ReferenceBlock needs to choose the bare loop.
    const double pitch = double(state.range(1)) / 100.0;
    std::vector<std::vector<float>> samples;
    for (int i = 0; i < kSounds; ++i)
        samples.push_back(MakeSamples(i));

    System* system = nullptr;
    System_Create(&system);
    system->setOutput(OUTPUT_OFFLINE);
    system->setSoftwareFormat(kRate, SOUND_FORMAT_PCMFLOAT, 2, 0, RESAMPLER_LINEAR);
    system->setDSPBufferSize(kBlock, 4);
    system->init(voiceCount, 0, nullptr);
    std::vector<Sound*> sounds;
    for (int i = 0; i < kSounds; ++i)
    {
        CreateSoundExInfo info{};
        info.cbSize = sizeof(info);
        // In bytes: 96000 frames * 2 channels * 4 bytes = 768000.
        info.length = unsigned(samples[size_t(i)].size() * sizeof(float));
        info.numChannels = 2;
        info.defaultFrequency = kRate;
        info.format = SOUND_FORMAT_PCMFLOAT;
        Sound* sound = nullptr;
        // Looping keeps the voices sounding however many iterations the library runs.
        system->createSound(nullptr, MODE_OPENUSER | MODE_LOOP_NORMAL, &info, &sound);
        void* data = nullptr;
        unsigned int length = 0;
        sound->lock(0, info.length, &data, nullptr, &length, nullptr);
        // The kit gets its own copy, while the reference reads the vectors directly.
        std::copy(samples[size_t(i)].begin(), samples[size_t(i)].end(), static_cast<float*>(data));
        sounds.push_back(sound);
    }
    std::vector<ReferenceVoice> reference;
    for (int v = 0; v < voiceCount; ++v)
    {
        Channel* channel = nullptr;
        if (system->playSound(CHANNEL_FREE, sounds[size_t(v % kSounds)], false, &channel) != OK)
        {
            state.SkipWithError("playSound failed");
            return;
        }
        channel->setVolume(Gain(v));
        // Pitch is set through the playback rate: 1.13 gives 54240 Hz against the 48000 Hz output.
        channel->setFrequency(float(kRate * pitch));
        int error = 0;
        reference.push_back({samples[size_t(v % kSounds)].data(), 0, Gain(v), src_new(SRC_LINEAR, 2, &error)});
    }

    std::vector<float> ours(kBlock * 2), theirs(kBlock * 2), scratch(kBlock * 2);
    double ourTime = 0, referenceTime = 0;
    for (auto _ : state)
    {
        // The middle reading ends the kit's span and starts the reference's, so the two spans
        // share no work.
        auto start = std::chrono::steady_clock::now();
        system->mixBlocks(1, ours.data());
        auto middle = std::chrono::steady_clock::now();
        ReferenceBlock(reference, pitch, theirs.data(), scratch.data());
        auto end = std::chrono::steady_clock::now();
        ourTime += std::chrono::duration<double>(middle - start).count();
        referenceTime += std::chrono::duration<double>(end - middle).count();
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(theirs.data());
    }
    const double blocks = double(state.iterations());
    state.counters["ours_us"] = ourTime * 1e6 / blocks;
    state.counters["reference_us"] = referenceTime * 1e6 / blocks;
    state.counters["ratio"] = ourTime / referenceTime;
    // A block lasts 1024 / 48000 s, about 21.3 ms; an average mix of 0.5 ms gives about 43.
    state.counters["realtime"] = (double(kBlock) / kRate) / (ourTime / blocks);
    for (ReferenceVoice& voice : reference)
        src_delete(voice.resampler);
    system->release();
}
}

// The argument names become part of the run's name, as in BM_MixVoices/voices:32/pitch_x100:100,
// and main picks its runs by the pitch part.
BENCHMARK(BM_MixVoices)
    ->ArgNames({"voices", "pitch_x100"})
    ->Args({32, 100})
    ->Args({256, 100})
    ->Args({1024, 100})
    ->Args({32, 113})
    ->Args({256, 113})
    ->Args({1024, 113})
    ->Unit(benchmark::kMicrosecond);
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The goals differ because the pitched reference also pays for resampling.
    reporter.EachCounterTimeRatio("pitch_x100:100", "ratio", "the plain summing loop", TimeGoal::AtMost(1.5));
    reporter.EachCounterTimeRatio("pitch_x100:113", "ratio", "the summing loop with src_process", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
