// The device output over SDL2's audio: the device pulls float frames, mixed a DSP block at a time.
#include "External/SoundKit/KitInternal.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstring>

namespace SoundKit::Internal
{
namespace
{
// SDL's audio is counted: every user of the kit's outputs holds one reference while it needs it.
bool AcquireSdlAudio()
{
    // Each success adds one to SDL's subsystem count and a failure adds nothing, so
    // ReleaseSdlAudio may be called only after a true answer.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        LogError("SDL audio could not start: %s", SDL_GetError());
        return false;
    }
    return true;
}

void ReleaseSdlAudio()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A 16-byte id from a device name (two FNV-1a hashes), stable across runs for the same device.
Guid GuidFromName(const char* name)
{
    Guid guid{};
    // Both halves multiply by the same prime (0x100000001b3 is 1099511628211), so the different
    // start value and the constant added at each step keep them from being equal. Two devices of
    // the same name get the same id.
    uint64_t a = 1469598103934665603ull, b = 1099511628211ull ^ 0x9e3779b97f4a7c15ull;
    for (const char* p = name; *p; ++p)
    {
        a = (a ^ uint8_t(*p)) * 1099511628211ull;
        b = (b ^ uint8_t(*p)) * 0x100000001b3ull + 0x2545f4914f6cdd1dull;
    }
    std::memcpy(guid.bytes, &a, 8);
    std::memcpy(guid.bytes + 8, &b, 8);
    return guid;
}

class SdlOutput final : public Output
{
public:
    explicit SdlOutput(int driver) : m_Driver(driver) {}

    Result Start(SystemImpl* system) override
    {
        // The output keeps this pointer and Pull mixes through it, so the system has to outlive
        // the open device.
        m_System = system;
        if (!AcquireSdlAudio())
            return ERR_OUTPUT_INIT;
        // Recorded before anything else can fail: the error returns below leave the reference
        // held, and Stop, at the latest from the destructor, gives it back.
        m_Acquired = true;
        // Driver 0 keeps the null name, which SDL takes as its default device; a higher number is
        // looked up in SDL's list.
        const char* name = nullptr;
        if (m_Driver > 0)
        {
            name = SDL_GetAudioDeviceName(m_Driver, 0);
            if (!name)
            {
                LogError("Sound driver %d does not exist", m_Driver);
                return ERR_OUTPUT_INIT;
            }
        }
        SDL_AudioSpec wanted{};
        wanted.freq = system->sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = uint8_t(system->outputChannels);
        wanted.samples = uint16_t(system->blockLength);
        wanted.callback = &SdlOutput::Pull;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // Only the channel count may differ from what was asked: the speaker mode follows it.
        m_Device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (m_Device == 0)
        {
            LogError("The sound device could not be opened: %s", SDL_GetError());
            return ERR_OUTPUT_INIT;
        }
        // The opened count is written back to the system before m_Block is sized from it. Asking
        // for 2 channels and getting 6 sets speaker mode 5 and makes each block 6 floats a frame;
        // a block of the old size would be too short for the mix.
        if (obtained.channels != system->outputChannels)
        {
            system->outputChannels = obtained.channels;
            system->speakerMode = SpeakerModeForChannels(obtained.channels);
            for (GroupImpl* group : system->groups)
                group->history.assign(group->history.size() / 2 * size_t(obtained.channels), 0.0f);
        }
        m_Block.assign(size_t(system->blockLength) * size_t(system->outputChannels), 0.0f);
        // A read position at the end means the block is used up, so the first Pull mixes a fresh
        // one instead of playing the zeros.
        m_BlockRead = m_Block.size();
        // SDL's backend is known only while its audio is up, so it is asked here and copied into
        // the system.
        m_Backend = SdlBackendOutputType();
        system->outputType = m_Backend;
        const char* backend = SDL_GetCurrentAudioDriver();
        std::snprintf(system->outputBackend, sizeof(system->outputBackend), "%s", backend != nullptr ? backend : "");
        return OK;
    }

    // SDL opens a device paused, so Pull does not run until this call, and Start can size the
    // block after opening the device.
    void Resume() override
    {
        if (m_Device != 0)
            SDL_PauseAudioDevice(m_Device, 0);
    }

    // May be called repeatedly, and after a failed Start: the device id and m_Acquired are cleared
    // once used. The device is closed before the subsystem reference goes, and closing ends the
    // callbacks that use this object.
    void Stop() override
    {
        if (m_Device != 0)
            SDL_CloseAudioDevice(m_Device);
        m_Device = 0;
        if (m_Acquired)
            ReleaseSdlAudio();
        m_Acquired = false;
    }

    ~SdlOutput() override { Stop(); }

private:
    // Runs on SDL's audio thread. The requested length need not match the block: with 1024-float
    // blocks, a request of 6144 bytes (1536 floats) takes one whole block and half of a second,
    // leaving m_BlockRead at 512 for the next call to go on from.
    static void Pull(void* userData, Uint8* stream, int length)
    {
        SdlOutput* self = static_cast<SdlOutput*>(userData);
        float* out = reinterpret_cast<float*>(stream);
        size_t wanted = size_t(length) / sizeof(float);
        size_t written = 0;
        while (written < wanted)
        {
            if (self->m_BlockRead == self->m_Block.size())
            {
                // The lock covers one MixBlock, not the whole request, so other threads can take
                // it between blocks. The copy below needs no lock, as only this thread uses
                // m_Block once the device runs.
                std::lock_guard<std::recursive_mutex> kit(KitLock());
                MixBlock(self->m_System, self->m_Block.data());
                self->m_BlockRead = 0;
            }
            size_t take = std::min(wanted - written, self->m_Block.size() - self->m_BlockRead);
            std::memcpy(out + written, self->m_Block.data() + self->m_BlockRead, take * sizeof(float));
            written += take;
            self->m_BlockRead += take;
        }
        // SDL closes a device whose writes fail (a disk driver's full disk, an unplugged card) and
        // goes on asking for frames it drops, so the clock and channel ends keep their pace; what
        // is mixed from then on is heard nowhere, which the log says once.
        if (!self->m_LossReported && SDL_GetAudioDeviceStatus(self->m_Device) == SDL_AUDIO_STOPPED)
        {
            self->m_LossReported = true;
            // SDL keeps its error text per thread, so it is read here, on the audio thread.
            const char* why = SDL_GetError();
            LogError("The sound device stopped taking frames at DSP clock %llu (%s); the mix goes on unheard",
                (unsigned long long)self->m_System->clock.load(std::memory_order_relaxed),
                why && *why ? why : "a failed write or a removed device");
        }
    }

    int m_Driver;
    OutputType m_Backend = OUTPUT_SDL;
    SystemImpl* m_System = nullptr;
    SDL_AudioDeviceID m_Device = 0;
    bool m_Acquired = false;
    bool m_LossReported = false;  // read and written by SDL's audio thread only
    Vec<float> m_Block;
    // Counted in floats, not frames.
    size_t m_BlockRead = 0;
};
}

Output* CreateSdlOutput(int driver)
{
    return New<SdlOutput>(driver);
}

int SdlDriverCount()
{
    if (!AcquireSdlAudio())
        return 0;
    // SDL answers -1 when it cannot list its devices; the return below turns that into 0.
    int count = SDL_GetNumAudioDevices(0);
    ReleaseSdlAudio();
    return count > 0 ? count : 0;
}

bool SdlDriverInfo(int index, char* name, int nameLength, Guid* guid)
{
    if (!AcquireSdlAudio())
        return false;
    // The name belongs to SDL, so both the text and the id are taken from it before the reference
    // is released. A name too long for the buffer is cut and still terminated.
    const char* found = index >= 0 ? SDL_GetAudioDeviceName(index, 0) : nullptr;
    if (found)
    {
        if (name && nameLength > 0)
            std::snprintf(name, size_t(nameLength), "%s", found);
        if (guid)
            *guid = GuidFromName(found);
    }
    ReleaseSdlAudio();
    return found != nullptr;
}
}

namespace SoundKit::Internal
{
bool AcquireSdl()
{
    return AcquireSdlAudio();
}

void ReleaseSdl()
{
    ReleaseSdlAudio();
}

Guid DeviceGuid(const char* name)
{
    return GuidFromName(name);
}

// Counts without a layout of their own share a neighbour's: 3 gives 2 like stereo, and 7 gives 5
// like 5.1. Anything outside 0 to 8 gives 6.
int SpeakerModeForChannels(int channels)
{
    // Mono, stereo, quad, surround, 5.1 and 7.1 by their channel counts.
    static const int kModes[] = {2, 1, 2, 2, 3, 4, 5, 5, 6};
    return channels >= 0 && channels <= 8 ? kModes[channels] : 6;
}

// The answer says whether the device exists, not whether its format is known: a device whose
// format SDL cannot tell gives true with 0 channels. If SDL audio does not start, `channels` is
// left unwritten.
bool SdlDriverChannels(int index, int* channels)
{
    if (!AcquireSdlAudio())
        return false;
    bool exists = index >= 0 && index < SDL_GetNumAudioDevices(0);
    SDL_AudioSpec format{};
    *channels = exists && SDL_GetAudioDeviceSpec(index, 0, &format) == 0 ? format.channels : 0;
    ReleaseSdlAudio();
    return exists;
}

// Names are compared exactly, and a backend outside the table, or none running, gives OUTPUT_SDL.
OutputType SdlBackendOutputType()
{
    const char* backend = SDL_GetCurrentAudioDriver();
    if (!backend)
        return OUTPUT_SDL;
    struct Name
    {
        const char* name;
        OutputType type;
    };
    static const Name kNames[] = {{"dsp", OUTPUT_OSS}, {"alsa", OUTPUT_ALSA}, {"esd", OUTPUT_ESD}, {"pulseaudio", OUTPUT_PULSEAUDIO}};
    for (const Name& name : kNames)
        if (std::strcmp(backend, name.name) == 0)
            return name.type;
    return OUTPUT_SDL;
}
}
