#pragma once
// What the kit's sources share: memory, the one lock, handles, tracing, and the object records.
#include "External/SoundKit/SoundKit.h"

#include <atomic>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace SoundKit::Internal
{
void* Allocate(size_t size);
void* Reallocate(void* pointer, size_t size);
void Free(void* pointer);

template <class T, class... Args>
T* New(Args&&... args)
{
    void* memory = Allocate(sizeof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void Delete(T* object)
{
    if (object)
    {
        object->~T();
        Free(object);
    }
}

template <class T>
struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <class U>
    KitAllocator(const KitAllocator<U>&) {}
    T* allocate(size_t count)
    {
        void* memory = Allocate(count * sizeof(T));
        // A container cannot report failure: when the allocator refuses one memory, the process
        // ends here rather than run on with a broken container.
        if (!memory)
            std::abort();
        return static_cast<T*>(memory);
    }
    void deallocate(T* pointer, size_t) { Free(pointer); }
    template <class U>
    bool operator==(const KitAllocator<U>&) const { return true; }
};

template <class T>
using Vec = std::vector<T, KitAllocator<T>>;

// One lock guards every object of the kit: the mixer holds it for a block, public calls for their
// whole body. It is recursive so that callbacks the kit makes may call the kit again.
std::recursive_mutex& KitLock();

enum class Kind : uint8_t
{
    System = 1,
    Sound,
    Channel,
    Group,
    Dsp,
    Connection,
    Reverb,
};

// A handle is the slot, the kind and the slot's generation packed into a pointer-sized value; the
// public classes are empty and their `this` is that value.
uintptr_t RegisterHandle(Kind kind, void* object);
void* ResolveHandle(const void* handle, Kind kind);
void ReleaseHandle(uintptr_t handle);

// A new record with a handle of its own; null when memory or handles run out.
template <class T>
T* NewWithHandle(Kind kind)
{
    T* object = New<T>();
    if (!object)
        return nullptr;
    object->handle = RegisterHandle(kind, object);
    if (!object->handle)
    {
        Delete(object);
        return nullptr;
    }
    return object;
}

template <class Public>
Public* AsPublic(uintptr_t handle)
{
    return reinterpret_cast<Public*>(handle);
}

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Held by every public call: takes the lock, records the call and its arguments for the trace sink
// and answers an injected fault.
class CallScope
{
public:
    explicit CallScope(const char* call);
    ~CallScope();
    void Arguments(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Faulted() const { return m_Faulted; }
    Result Done(Result result);

private:
    const char* m_Call;
    std::lock_guard<std::recursive_mutex> m_Lock;
    bool m_Faulted = false;
    bool m_Reported = false;
    Result m_Fault = OK;
    char m_Arguments[160];
};

#define SK_ENTER(call, ...)                 \
    Internal::CallScope scope_(call);       \
    scope_.Arguments(__VA_ARGS__);          \
    if (scope_.Faulted())                   \
        return scope_.Done(ERR_INTERNAL)
#define SK_RETURN(result) return scope_.Done(result)

struct SystemImpl;
struct GroupImpl;
struct ChannelImpl;
struct SoundImpl;
struct DspImpl;

struct ConnImpl
{
    uintptr_t handle = 0;
    DspImpl* input = nullptr;
    DspImpl* output = nullptr;
    float mix = 1.0f;
    void* userData = nullptr;
};

enum class DspRole : uint8_t
{
    Custom,
    Mixer,
    GroupHead,
    GroupMix,
    ChannelMix,
    ChannelSource,
    Root,
    SfxReverb,
};

struct DspImpl
{
    uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    DspRole role = DspRole::Custom;
    DSPDescription description{};
    DSPState state{};
    bool active = true;
    bool bypass = false;
    bool visiting = false;
    uint64_t tick = ~0ull;
    Vec<ConnImpl*> inputs;
    Vec<ConnImpl*> outputs;
    Vec<float> buffer;
    Vec<float> scratch;
    void* userData = nullptr;
    GroupImpl* group = nullptr;      // GroupHead: the group whose level it applies
    ChannelImpl* channel = nullptr;  // ChannelSource: the channel it plays
};

struct SoundImpl
{
    uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    SoundImpl* parent = nullptr;  // a bank's sub-sound
    Mode mode = 0;
    SoundType type = SOUND_TYPE_UNKNOWN;
    SoundFormat sourceFormat = SOUND_FORMAT_PCMFLOAT;
    int channels = 0;
    int bits = 32;
    float frequency = 48000.0f;
    float volume = 1.0f;
    float pan = 0.0f;
    int priority = 128;
    int loopCount = -1;
    uint32_t frames = 0;
    Vec<float> samples;  // interleaved float
    Vec<SoundImpl*> subSounds;
    OpenState openState = OPENSTATE_READY;
    Result openResult = OK;
    struct LoadJob* job = nullptr;  // a non-blocking open still under way
    char name[256] = {};
    void* userData = nullptr;
    // A user stream: its read callback fills a ring of frames that the filler keeps ahead of
    // the channel (on the stream thread, or in mixBlocks offline). `frames` is its declared
    // length; an unknown length (all bits of the byte length set) plays until released.
    bool userStream = false;
    bool unknownLength = false;
    PcmReadCallback pcmRead = nullptr;
    PcmSetPositionCallback pcmSetPosition = nullptr;
    uint32_t chunkFrames = 0;  // frames asked of the callback at once
    Vec<float> ring;
    uint32_t ringFrames = 0;
    uint64_t ringRead = 0;     // frames taken by the channel
    uint64_t ringWritten = 0;  // frames delivered by the callback
    uint64_t delivered = 0;    // frames delivered since the last (re)start, against `frames`
    bool seekPending = false;
    uint32_t seekFrame = 0;
};

struct ChannelImpl
{
    uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    SoundImpl* sound = nullptr;
    DspImpl* playedDsp = nullptr;  // playDSP: the unit the channel plays instead of a sound
    GroupImpl* group = nullptr;
    DspImpl* source = nullptr;  // the channel's own unit
    DspImpl* top = nullptr;     // the unit whose output feeds the group
    int index = 0;
    bool paused = false;
    bool mute = false;
    float volume = 1.0f;
    float pan = 0.0f;
    float frequency = 48000.0f;
    int priority = 128;
    int loopCount = -1;
    Mode mode = 0;
    uint64_t startClock = 0;
    uint64_t endClock = ~0ull;
    uint64_t pauseClock = ~0ull;
    // Play position: whole frames plus the resampler's own state.
    uint32_t position = 0;
    SRC_STATE* resampler = nullptr;
    int resamplerChannels = 0;
    double lastRatio = 0.0;
    bool resetResampler = false;
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    // 3D: set on the main thread, turned into gain, pan and pitch inside System::update.
    Vector position3D{};
    Vector velocity3D{};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel3D = 1.0f;
    float spread3D = 0.0f;
    float dopplerLevel = 1.0f;
    float coneInside = 360.0f;
    float coneOutside = 360.0f;
    float coneOutsideVolume = 1.0f;
    Vector coneOrientation{};
    ReverbChannelProperties reverb{};
    std::atomic<float> gain3D{1.0f};
    std::atomic<float> pan3D{0.0f};
    std::atomic<float> pitch3D{1.0f};
    std::atomic<bool> ended{false};
    bool ending = false;  // its END callback is running: a stop from inside it changes nothing
    // The DSP clock at which an END callback played this channel into its own slot again (~0 for
    // none): that slot is played into from its END callbacks at most once per mix step.
    uint64_t replayedAtClock = ~0ull;
    double streamFraction = 0.0;  // a user stream's position between two ring frames
};

struct GroupImpl
{
    uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    char name[64] = {};
    GroupImpl* parent = nullptr;
    Vec<GroupImpl*> children;
    Vec<ChannelImpl*> channels;
    // The chain: head <- units added by addDSP, newest first <- groupMix <- channelMix.
    DspImpl* head = nullptr;         // applies the group's volume and mute, last
    DspImpl* groupMix = nullptr;     // child groups
    DspImpl* channelMix = nullptr;   // channels (input 0 of groupMix)
    float volume = 1.0f;
    float pitch = 1.0f;
    float audibility = 1.0f;
    bool mute = false;
    bool paused = false;
    void* userData = nullptr;
    // The head's most recent output frames, for getWaveData.
    Vec<float> history;
    uint32_t historyWrite = 0;
};

struct ReverbImpl
{
    uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    ReverbProperties properties{};
    Vector position{};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    bool active = true;
    void* userData = nullptr;
};

struct FileCallbacks
{
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
};

class Output;
class Loader;
class Streamer;
class CaptureDevice;

// One recording driver's state: the sound it records into and where it writes next.
struct Recording
{
    uintptr_t sound = 0;
    bool loop = false;
    bool active = false;
    uint32_t position = 0;  // frames into the sound
    CaptureDevice* device = nullptr;
};

struct PendingEnd
{
    ChannelImpl* channel;
};

struct SystemImpl
{
    uintptr_t handle = 0;
    bool initialized = false;
    OutputType outputType = OUTPUT_AUTODETECT;
    // The name of SDL's backend the output opened ("pulseaudio", "disk"); empty for the others.
    char outputBackend[32] = {};
    int driver = 0;
    int softwareChannels = 64;
    int sampleRate = 48000;
    int outputChannels = 2;
    int maxInputChannels = 6;
    ResamplerQuality resampler = RESAMPLER_LINEAR;
    int speakerMode = 2;
    unsigned int blockLength = 1024;
    int blockCount = 4;
    FileCallbacks files;
    SystemCallback callback = nullptr;
    RolloffCallback rolloff = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    Vector listenerPosition{};
    Vector listenerVelocity{};
    Vector listenerForward{0, 0, 1};
    Vector listenerUp{0, 1, 0};
    void* userData = nullptr;
    std::atomic<uint64_t> clock{0};
    int maxChannels = 0;
    Vec<ChannelImpl*> channels;  // live channels, index = slot
    // The slots that hold a channel: an update with none skips its two walks over every slot.
    size_t liveChannelCount = 0;
    GroupImpl* master = nullptr;
    DspImpl* root = nullptr;
    DspImpl* sfxReverb = nullptr;
    Vec<GroupImpl*> groups;
    Vec<DspImpl*> dsps;
    Vec<SoundImpl*> sounds;
    Vec<ReverbImpl*> reverbs;
    Output* output = nullptr;
    Loader* loader = nullptr;  // the thread of non-blocking opens, made at the first
    Streamer* streamer = nullptr;  // the thread that fills user streams, made at the first
    Vec<Recording> recordings;     // by recording driver
    Vec<float> voiceScratch;  // one voice's frames before its gains, on the mixer thread
    // The 3D reverbs blended at the listener for the block being mixed: their properties and
    // how much of them the listener hears (0 outside every reverb).
    ReverbProperties reverbBlend{};
    float reverbBlendWeight = 0.0f;
    Vec<float> reverbSend;   // the channels' sends waiting for the global reverb
    Vec<float> sendScratch;  // one channel's block while its send is taken
    void* globalReverb = nullptr;
};

// Graph (Graph.cpp).
DspImpl* CreateDsp(SystemImpl* system, DspRole role, const char* name);
void DestroyDsp(DspImpl* dsp);
ConnImpl* Connect(DspImpl* output, DspImpl* input);
void DisconnectConnection(ConnImpl* connection);
bool Reaches(DspImpl* from, DspImpl* target);
// Moves every output connection of `from` to `to` (keeping each connection's level), then makes
// `from` the first input of `to`.
ConnImpl* InsertAbove(DspImpl* from, DspImpl* to);
// Mixes one block into `out` (interleaved, output channels), advancing the clock.
void MixBlock(SystemImpl* system, float* out);

// Channels (ChannelImpl.cpp).
void RenderChannel(ChannelImpl* channel, float* out, float mix, uint64_t clock, unsigned int frames);
void DestroyChannel(ChannelImpl* channel);
bool ChannelPaused(const ChannelImpl* channel);
void Update3D(SystemImpl* system, ChannelImpl* channel);

// Groups and channel ends (System.cpp).
GroupImpl* CreateGroup(SystemImpl* system, const char* name);
void AttachGroup(GroupImpl* parent, GroupImpl* group);
void DetachGroup(GroupImpl* group);
void DestroyGroupImpl(GroupImpl* group);
// Runs the END callback once, then destroys the channel.
void EndChannel(ChannelImpl* channel);

// Sounds (SoundOpen.cpp).
Result OpenSound(SystemImpl* system, const char* nameOrData, Mode mode, const CreateSoundExInfo* exInfo, SoundImpl** out);
// Also cancels a non-blocking open still under way.
void DestroySound(SoundImpl* sound);
void CancelLoad(SoundImpl* sound);
// Stops the thread of non-blocking opens; called without the kit lock.
void StopLoader(SystemImpl* system);

// Mixes one voice's frames into the output at the given side gains (ChannelRender.cpp).
void MixVoiceFrames(const float* in, int soundChannels, float* out, int outputChannels, unsigned int frames, float left, float right);

// Spectra (Spectrum.cpp): the last 2 x numValues frames of a group's output through the window (0
// rectangle, 1 triangle, 2 Hamming, 3 Hann, 4 Blackman, 5 Blackman-Harris), one channel or the
// mean of all (channel < 0), and the first numValues magnitudes of their real FFT.
Result GroupSpectrum(const GroupImpl* group, float* values, int numValues, int channel, int window);

// User streams (UserStreams.cpp).
Result OpenUserStream(SoundImpl* sound, const CreateSoundExInfo* exInfo);
// Fills every user stream of the system that has room; the kit lock may be held or not.
void FillUserStreams(SystemImpl* system);
// Mixes up to `frames` frames of a user stream's channel; answers the frames produced, short
// only at the stream's end (an empty ring gives silence, not an end).
unsigned int MixUserStream(ChannelImpl* channel, float* out, int outputChannels, unsigned int frames, double inputPerOutput, float left,
    float right);
// A new play or position: the ring is dropped and the callback told where to continue.
void RestartUserStream(SoundImpl* sound, uint32_t frame);
void StartStreamer(SystemImpl* system);
// Called without the kit lock.
void StopStreamer(SystemImpl* system);

// Recording (Recording.cpp).
// Writes captured samples into the driver's recording sound at its position; called under the
// kit lock by a capture device.
void DeliverCapture(SystemImpl* system, int driver, const void* data, SoundFormat format, unsigned int frames);
// Stops every recording (under the kit lock).
void StopAllRecordings(SystemImpl* system);
void StopRecordingOfSound(SystemImpl* system, SoundImpl* sound);
// Moves what the capture devices delivered into their sounds (under the kit lock).
void DrainDevices(SystemImpl* system);

// Outputs (Output*.cpp).
class Output
{
public:
    virtual ~Output() = default;
    // Start opens the output under the kit lock; Resume lets it pull blocks and must be called
    // without the lock (a device thread holds its own lock while it waits for the kit's).
    virtual Result Start(SystemImpl* system) = 0;
    virtual void Resume() {}
    virtual void Stop() = 0;
};
Output* CreateNoSoundOutput();
Output* CreateSdlOutput(int driver);
int SdlDriverCount();
bool SdlDriverInfo(int index, char* name, int nameLength, Guid* guid);
// The device's channel count, 0 when SDL does not know it.
bool SdlDriverChannels(int index, int* channels);
// The output type naming the backend SDL runs on.
OutputType SdlBackendOutputType();
inline bool IsSdlOutput(OutputType type)
{
    return type >= OUTPUT_OSS && type <= OUTPUT_SDL;
}
int SpeakerModeForChannels(int channels);
// SDL's audio subsystem, counted; and the stable id of a device from its name.
bool AcquireSdl();
void ReleaseSdl();
Guid DeviceGuid(const char* name);
}
