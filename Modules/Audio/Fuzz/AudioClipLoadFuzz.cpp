// libFuzzer target: an audio clip's whole load from its resource bytes, as a data folder's clip
// loads: the loading thread's open, the main thread's awakening, the on-demand load, sample reads
// and a few mixed blocks of a channel on it, then the clip's destruction. The input is six bytes
// of the clip's stored fields (load type, channels, frequency, compression, tracker and preload
// flags, the sub-sound, the offset of the sound in its file) and the resource file's bytes.
// Whatever the bytes, every read stays inside them, a refused sound gives a clip without one, and
// the clip goes without leaving a sound behind.
#include <cstdlib>
#include <cstring>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

using fuzzsupport::FuzzInput;

namespace
{
const char* const kResourceName = "clip.resource";

struct SoundPlace
{
    AudioManager* manager = nullptr;
    core::string folder;
};

SoundPlace& Place()
{
    static SoundPlace* s_Place = nullptr;
    if (s_Place == nullptr)
    {
        s_Place = new SoundPlace();
        playertests::EnsurePlayerObjectModel();
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        s_Place->folder = core::string(fuzzsupport::MakeRunFolder("audio-clip-fuzz").c_str());
        SetCurrentDirectory(s_Place->folder);
        // Blocks are mixed only when asked, so a run does not depend on the machine's sound.
        AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
        s_Place->manager = NewObject<AudioManager>();
        s_Place->manager->Reset();
        SetManagerInContext(kAudioManagerSlot, s_Place->manager);
        s_Place->manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    return *s_Place;
}

std::string Wav(uint16_t channels, uint16_t bits, uint32_t frequency, uint32_t frames)
{
    const uint32_t dataBytes = frames * channels * (bits / 8);
    std::string bytes;
    auto text = [&](const char* s) { bytes.append(s, 4); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bytes.push_back(char(v)); bytes.push_back(char(v >> 8)); };
    text("RIFF"); u32(36 + dataBytes); text("WAVE");
    text("fmt "); u32(16); u16(1); u16(channels); u32(frequency); u32(frequency * channels * (bits / 8)); u16(uint16_t(channels * bits / 8)); u16(bits);
    text("data"); u32(dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i)
        bytes.push_back(char(i * 7));
    return bytes;
}

// Stored fields: load type, channels, frequency code, compression, flags (bit 0 tracker, bit 1
// preload, bit 2 background, bit 3 the whole file rather than the range after the padding),
// the sub-sound and padding (high nibble padding bytes before the sound).
std::string Seed(uint8_t loadType, uint8_t channels, uint8_t flags, const std::string& sound, uint8_t padding = 0)
{
    std::string bytes = {char(loadType), char(channels), char(2), char(0), char(flags), char(padding << 4)};
    return bytes + std::string(padding, 'p') + sound;
}

void WriteSeeds(const char* folder)
{
    const std::string mono = Wav(1, 16, 22050, 64), stereo = Wav(2, 8, 11025, 48);
    fuzzsupport::WriteSeed(folder, "decompress-on-load", Seed(0, 1, 0x02, mono));
    fuzzsupport::WriteSeed(folder, "compressed-in-memory", Seed(1, 2, 0x02, stereo, 3));
    fuzzsupport::WriteSeed(folder, "streamed", Seed(2, 2, 0x00, stereo, 5));
    fuzzsupport::WriteSeed(folder, "on-demand", Seed(0, 1, 0x00, mono));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SoundPlace& place = Place();
    FuzzInput input(data, size);
    static const int32_t kFrequencies[] = {8000, 11025, 22050, 44100, 48000, 96000, 0, -1};
    AudioClip::Definition definition;
    definition.loadType = input.Byte() % 4;
    definition.channels = input.Byte() % 10;
    definition.frequency = kFrequencies[input.Byte() % 8];
    definition.compressionFormat = input.Byte() % 8;
    const uint8_t flags = input.Byte();
    definition.isTrackerFormat = (flags & 1) != 0;
    definition.preloadAudioData = (flags & 2) != 0;
    definition.loadInBackground = false;
    const uint8_t layout = input.Byte();
    definition.subsoundIndex = layout & 3;
    const std::string resource = input.Rest();
    const uint64_t padding = std::min<uint64_t>(layout >> 4, resource.size());
    definition.resource.m_Source = kResourceName;
    definition.resource.m_Offset = (flags & 8) != 0 ? 0 : padding;
    definition.resource.m_Size = (flags & 8) != 0 ? 0 : resource.size() - padding;
    definition.length = 0.01f;
    FUZZ_CHECK(WriteBytesToFile(resource.data(), resource.size(), JoinPath(place.folder, core::string(kResourceName))));

    AudioClip* clip = NewObject<AudioClip>();
    clip->SetName("fuzzed");
    clip->SetDefinition(definition);
    clip->AwakeFromLoadThreaded();
    clip->AwakeFromLoad(kDidLoadFromDisk);
    (void)clip->LoadAudioData();
    const int samples = clip->GetSampleCount(), channels = clip->GetChannelCount();
    if (samples > 0 && channels > 0 && channels <= 16)
    {
        // Two reads of at most 64 frames into an array sized as a script sizes it (frames times
        // the clip's channels): the start, and the last frames through an offset; then a write.
        const unsigned frames = unsigned(std::min(samples, 64));
        float* values = static_cast<float*>(calloc(size_t(frames) * unsigned(channels), sizeof(float)));
        (void)clip->GetData(values, frames, 0);
        (void)clip->GetData(values, frames, unsigned(samples) - frames);
        (void)clip->SetData(values, frames, 0);
        free(values);
    }
    SoundChannel channel = clip->CreateChannel(false, 0);
    FUZZ_CHECK(place.manager->GetFMODSystem()->mixBlocks(2, nullptr) == SoundKit::OK);
    if (channel.IsValid())
        channel->Stop();
    (void)clip->UnloadAudioData();
    DestroySingleObject(clip);
    place.manager->GetFMODSystem()->update();
    return 0;
}
