#pragma once
// SoundKit: the engine's own sound mixer. It owns no engine include: memory comes through the
// callbacks given to Memory_Initialize, named files through System::setFileSystem, messages go to
// the trace sink.
//
// Contracts the engine relies on:
// - Every object handle carries a generation: a call on a released object, a stopped or ended
//   channel, answers ERR_INVALID_HANDLE, never anything undefined.
// - A group's chain is its head unit, then the units added by ChannelGroup::addDSP, newest first,
//   then its group unit (where child groups mix) and its channel unit (where its channels mix).
//   addDSP(u) puts u directly below the head, so a unit added later processes later, and u has
//   an input unit at input 0 and its output unit at output 0 within the chain. The head applies
//   the group's volume last; getDSPHead() answers it, and getDSPHead()->getOutput(0) is the
//   connection that carries the group's level into its parent. Input 0 of input 0 of the head
//   always exists (the channel unit when no unit was added).
// - DSP::addInput mixes a parallel input at its connection's level (DSPConnection::setMix).
// - The root unit's inputs are the master group's head and the global "SFX Reverb" unit.
// - ChannelGroup::setAudibilityFactor never scales the signal: it feeds only the estimate that
//   decides which voices may go virtual.
// - A channel's END callback runs once, on the thread that calls System::update, inside it for a
//   natural end (or an END delay), and inside Channel::stop for a stop.
// - The 3D rolloff callback runs on the main thread inside System::update; its result reaches the
//   mixer atomically, so the callback may read engine objects that the main thread frees.
// - Units never see a block longer than the DSP buffer length.
// - DSP::release returns only after the mixer has finished with the unit: no read callback of it
//   runs afterwards.
// - Sound::release is legal in every open state; it cancels an open still under way.
//
// Pan law: a mono sound is panned at constant power (gain 1/sqrt(2) per side at the centre, (1, 0)
// fully left); a stereo sound by balance (gain 1 per side at the centre, the far side fading
// linearly). A 3D channel's pan comes from the listener-relative direction, blended with the 2D pan
// by the 3D pan level; a spread of s degrees narrows the 3D pan by (1 - s / 360).
#include <cstdint>

namespace SoundKit
{
enum Result : int
{
    OK = 0,
    ERR_CHANNEL_ALLOC = 10,
    ERR_FILE_BAD = 19,
    ERR_FILE_COULDNOTSEEK = 20,
    ERR_FILE_EOF = 22,
    ERR_FILE_NOTFOUND = 23,
    ERR_FORMAT = 25,
    ERR_INTERNAL = 33,
    ERR_INVALID_FLOAT = 35,
    ERR_INVALID_HANDLE = 36,
    ERR_INVALID_PARAM = 37,
    ERR_MEMORY = 43,
    ERR_NOTREADY = 54,
    ERR_OUTPUT_INIT = 60,
    ERR_UNINITIALIZED = 79,
    ERR_UNSUPPORTED = 80,
};
// The text of a result, for the caller's log.
const char* ErrorString(Result result);

using Mode = unsigned int;
constexpr Mode MODE_DEFAULT = 0;
constexpr Mode MODE_LOOP_OFF = 0x1;
constexpr Mode MODE_LOOP_NORMAL = 0x2;
constexpr Mode MODE_2D = 0x8;
constexpr Mode MODE_3D = 0x10;
constexpr Mode MODE_HARDWARE = 0x20;
constexpr Mode MODE_SOFTWARE = 0x40;
constexpr Mode MODE_CREATESTREAM = 0x80;
constexpr Mode MODE_CREATESAMPLE = 0x100;
constexpr Mode MODE_CREATECOMPRESSEDSAMPLE = 0x200;
constexpr Mode MODE_OPENUSER = 0x400;
constexpr Mode MODE_OPENMEMORY = 0x800;
constexpr Mode MODE_OPENRAW = 0x1000;
constexpr Mode MODE_ACCURATETIME = 0x4000;
constexpr Mode MODE_MPEGSEARCH = 0x8000;
constexpr Mode MODE_NONBLOCKING = 0x10000;
constexpr Mode MODE_IGNORETAGS = 0x2000000;

enum SoundType : int
{
    SOUND_TYPE_UNKNOWN = 0,
    SOUND_TYPE_AIFF = 1,
    SOUND_TYPE_FLAC = 6,
    SOUND_TYPE_BANK = 8,
    SOUND_TYPE_IT = 10,
    SOUND_TYPE_MOD = 12,
    SOUND_TYPE_MPEG = 13,
    SOUND_TYPE_OGGVORBIS = 14,
    SOUND_TYPE_RAW = 16,
    SOUND_TYPE_S3M = 17,
    SOUND_TYPE_USER = 19,
    SOUND_TYPE_WAV = 20,
    SOUND_TYPE_XM = 21,
};

enum SoundFormat : int
{
    SOUND_FORMAT_NONE = 0,
    SOUND_FORMAT_PCM8 = 1,
    SOUND_FORMAT_PCM16 = 2,
    SOUND_FORMAT_PCM24 = 3,
    SOUND_FORMAT_PCM32 = 4,
    SOUND_FORMAT_PCMFLOAT = 5,
};

enum OutputType : int
{
    OUTPUT_AUTODETECT = 1,  // SDL when it has a device, else the no-sound output
    OUTPUT_NOSOUND = 2,     // no device: a timed thread of its own mixes and drops the blocks
    OUTPUT_OFFLINE = 3,     // no thread: System::mixBlocks mixes on the calling thread
    // SDL's audio devices. Any of these asks for SDL; after init getOutput names the system
    // backend SDL opened, or OUTPUT_SDL for another of SDL's backends.
    OUTPUT_OSS = 10,
    OUTPUT_ALSA = 11,
    OUTPUT_ESD = 12,
    OUTPUT_PULSEAUDIO = 13,
    OUTPUT_SDL = 14,
};

using Caps = unsigned int;
constexpr Caps CAPS_NONE = 0;
constexpr Caps CAPS_OUTPUT_FORMAT_PCM8 = 0x2;
constexpr Caps CAPS_OUTPUT_FORMAT_PCM16 = 0x4;
constexpr Caps CAPS_OUTPUT_FORMAT_PCM24 = 0x8;
constexpr Caps CAPS_OUTPUT_FORMAT_PCM32 = 0x10;
constexpr Caps CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x20;

enum OpenState : int
{
    OPENSTATE_READY = 0,
    OPENSTATE_LOADING = 1,
    OPENSTATE_ERROR = 2,
};

enum DelayType : int
{
    DELAYTYPE_END_MS = 0,
    DELAYTYPE_DSPCLOCK_START = 1,
    DELAYTYPE_DSPCLOCK_END = 2,
    DELAYTYPE_DSPCLOCK_PAUSE = 3,
};

using TimeUnit = unsigned int;
constexpr TimeUnit TIMEUNIT_MS = 0x1;
constexpr TimeUnit TIMEUNIT_PCM = 0x2;
constexpr TimeUnit TIMEUNIT_PCMBYTES = 0x4;
constexpr TimeUnit TIMEUNIT_RAWBYTES = 0x8;

enum ChannelCallbackType : int
{
    CHANNEL_CALLBACKTYPE_END = 0,
};

enum ChannelIndex : int
{
    CHANNEL_FREE = -1,
    CHANNEL_REUSE = -2,
};

enum DSPType : int
{
    DSP_TYPE_UNKNOWN = 0,
    DSP_TYPE_MIXER = 1,  // sums its inputs and passes them on
    // Effect units; their parameters by index:
    DSP_TYPE_LOWPASS = 3,      // "FMOD Lowpass": 0 cutoff (Hz), 1 resonance (Q)
    DSP_TYPE_HIGHPASS = 5,     // "FMOD Highpass": 0 cutoff (Hz), 1 resonance (Q)
    DSP_TYPE_ECHO = 6,         // "FMOD Echo": 0 delay (ms), 1 decay, 2 unused, 3 dry, 4 wet
    DSP_TYPE_DISTORTION = 8,   // "FMOD Distortion": 0 level
    DSP_TYPE_CHORUS = 12,      // "FMOD Chorus": 0 dry, 1-3 tap levels, 4 delay (ms), 5 rate (Hz), 6 depth, 7 feedback
    // "SFX Reverb": 0 dry level, 1 room, 2 room HF, 3 decay time, 4 decay HF ratio, 5 reflections,
    // 6 reflections delay, 7 reverb, 8 reverb delay, 9 diffusion, 10 density, 11 HF reference,
    // 12 room LF, 13 LF reference (levels in millibels, times in seconds)
    DSP_TYPE_SFXREVERB = 17,
};

enum ResamplerQuality : int
{
    RESAMPLER_LINEAR = 0,  // cheap, for many voices
    RESAMPLER_SINC_FAST = 1,
    RESAMPLER_SINC_BEST = 2,
};

constexpr unsigned int MEMORY_ALL = 0xffffffffu;

struct Vector
{
    float x, y, z;
};

struct Guid
{
    unsigned char bytes[16];
};

class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

using MemoryAllocCallback = void* (*)(unsigned int size, unsigned int type);
using MemoryReallocCallback = void* (*)(void* ptr, unsigned int size, unsigned int type);
using MemoryFreeCallback = void (*)(void* ptr, unsigned int type);

using FileOpenCallback = Result (*)(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
using FileCloseCallback = Result (*)(void* handle, void* userData);
using FileReadCallback = Result (*)(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData);
using FileSeekCallback = Result (*)(void* handle, unsigned int position, void* userData);

using SystemCallback = Result (*)(System* system, int type, void* data1, void* data2);
using ChannelCallback = Result (*)(Channel* channel, ChannelCallbackType type, void* data1, void* data2);
using RolloffCallback = float (*)(Channel* channel, float distance);

using PcmReadCallback = Result (*)(Sound* sound, void* data, unsigned int lengthBytes);
using PcmSetPositionCallback = Result (*)(Sound* sound, int subSound, unsigned int position, TimeUnit unit);

struct DSPState
{
    DSP* instance;
    void* pluginData;
};

using DSPCreateCallback = Result (*)(DSPState* state);
using DSPReleaseCallback = Result (*)(DSPState* state);
using DSPResetCallback = Result (*)(DSPState* state);
using DSPReadCallback = Result (*)(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
using DSPSetPositionCallback = Result (*)(DSPState* state, unsigned int position);
using DSPSetParameterCallback = Result (*)(DSPState* state, int index, float value);
using DSPGetParameterCallback = Result (*)(DSPState* state, int index, float* value, char* valueText);

struct DSPParameterDescription
{
    float min, max, defaultValue;
    char name[16];
    char label[16];
    const char* description;
};

struct DSPDescription
{
    char name[32];
    unsigned int version;
    int channels;  // 0: the unit's output has its input's channel count
    DSPCreateCallback create;
    DSPReleaseCallback release;
    DSPResetCallback reset;
    DSPReadCallback read;
    DSPSetPositionCallback setPosition;
    int numParameters;
    DSPParameterDescription* parameters;
    DSPSetParameterCallback setParameter;
    DSPGetParameterCallback getParameter;
    void* userData;  // becomes the unit's user data
};

struct CreateSoundExInfo
{
    int cbSize;
    unsigned int length;      // bytes of the file to read (0: to its end); the length in bytes of an OPENUSER sound
    unsigned int fileOffset;  // where the sound's bytes start in the file
    int numChannels;          // OPENUSER, OPENRAW
    int defaultFrequency;     // OPENUSER, OPENRAW
    SoundFormat format;       // OPENUSER, OPENRAW
    unsigned int decodeBufferSize;
    int initialSubSound;
    int numSubSounds;
    PcmReadCallback pcmReadCallback;
    PcmSetPositionCallback pcmSetPositionCallback;
    SoundType suggestedSoundType;
    FileOpenCallback userOpen;
    FileCloseCallback userClose;
    FileReadCallback userRead;
    FileSeekCallback userSeek;
    void* userData;
};

struct ReverbProperties
{
    int instance;
    int environment;
    float environmentSize;
    float environmentDiffusion;
    int room, roomHF, roomLF;
    float decayTime, decayHFRatio, decayLFRatio;
    int reflections;
    float reflectionsDelay;
    int reverb;
    float reverbDelay;
    float hfReference, lfReference;
    float diffusion, density;
    unsigned int flags;
};

// The values a per-frame update sends a channel in one Channel::setParameters call. A field is
// applied only when its bit is in `set`.
struct ChannelParameters
{
    enum Field : unsigned int
    {
        POSITION = 1u << 0,
        VELOCITY = 1u << 1,
        MINMAX_DISTANCE = 1u << 2,
        PAN_LEVEL_3D = 1u << 3,
        SPREAD_3D = 1u << 4,
        PAN = 1u << 5,
        REVERB_ROOM = 1u << 6,  // the room send of the reverb properties, the rest kept
        VOLUME = 1u << 7,
        FREQUENCY = 1u << 8,
        MUTE = 1u << 9,
        PRIORITY = 1u << 10,
    };
    unsigned int set;
    Vector position, velocity;
    float minDistance, maxDistance;
    float panLevel3D, spread3D, pan;
    int reverbRoom;
    float volume, frequency;
    bool mute;
    int priority;
};

// A channel's sends to the reverbs. The kit keeps them for the reverb mix; `direct` and `room`
// are in millibels.
struct ReverbChannelProperties
{
    int direct;
    int room;
    unsigned int flags;
    DSP* connectionPoint;
};

// Memory for every object of the kit. Call before System_Create; null callbacks restore malloc.
// A pool is not supported (poolMemory must be null).
Result Memory_Initialize(void* poolMemory, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
    MemoryFreeCallback free, unsigned int memoryTypeFlags);
Result System_Create(System** system);

// The trace sink receives every public call with its arguments and result, and the kit's error
// messages (call "message"). Fault injection makes the next `count` calls named `call` answer
// `result` without effect.
using TraceSink = void (*)(void* context, const char* call, const char* arguments, Result result);
// A stand-in for the recording devices, for machines without one: while set, the recording
// calls list these devices instead of SDL's capture devices, and FeedFakeCapture delivers what
// such a device would have captured. `count` below 0 returns to SDL's devices.
struct FakeCaptureDevice
{
    const char* name;
    Caps caps;
    int minFrequency;
    int maxFrequency;
};
void SetFakeCaptureDevices(const FakeCaptureDevice* devices, int count);
Result FeedFakeCapture(System* system, int driver, const void* data, SoundFormat format, unsigned int frames);
void SetTraceSink(TraceSink sink, void* context);
void InjectFault(const char* call, Result result, int count);
void ClearFaults();

class System
{
public:
    Result release();
    Result setOutput(OutputType output);
    Result getOutput(OutputType* output);
    Result getNumDrivers(int* count);
    Result getDriverInfo(int id, char* name, int nameLength, Guid* guid);
    // After init: the name of SDL's backend that the output opened ("pulseaudio", "disk"), or an
    // empty name for the outputs without SDL.
    Result getOutputBackend(char* name, int nameLength);
    // The driver's output formats and its speaker mode (from its channel count); the rate is 0
    // where the device does not say.
    Result getDriverCaps(int id, Caps* caps, int* controlPanelOutputRate, int* speakerMode);
    Result setDriver(int driver);
    Result getDriver(int* driver);
    Result setSoftwareChannels(int count);
    Result setSoftwareFormat(int sampleRate, SoundFormat format, int outputChannels, int maxInputChannels, ResamplerQuality resampler);
    Result getSoftwareFormat(int* sampleRate, SoundFormat* format, int* outputChannels, int* maxInputChannels, ResamplerQuality* resampler, int* bits);
    Result setDSPBufferSize(unsigned int length, int count);
    Result getDSPBufferSize(unsigned int* length, int* count);
    Result setStreamBufferSize(unsigned int size, TimeUnit unit);
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek, int blockAlign);
    Result setSpeakerMode(int speakerMode);
    Result getSpeakerMode(int* speakerMode);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward, const Vector* up);
    Result init(int maxChannels, unsigned int flags, void* extraDriverData);
    Result close();
    Result update();
    Result createSound(const char* nameOrData, Mode mode, CreateSoundExInfo* exInfo, Sound** sound);
    Result createStream(const char* nameOrData, Mode mode, CreateSoundExInfo* exInfo, Sound** sound);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    Result createDSPByType(DSPType type, DSP** dsp);
    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result createReverb(Reverb** reverb);
    Result playSound(ChannelIndex index, Sound* sound, bool paused, Channel** channel);
    Result playDSP(ChannelIndex index, DSP* dsp, bool paused, Channel** channel);
    Result getMasterChannelGroup(ChannelGroup** group);
    Result getDSPHead(DSP** dsp);
    Result getChannelsPlaying(int* count);
    Result getDSPClock(unsigned int* high, unsigned int* low);
    // Recording: drivers are SDL's capture devices (ids derived from their names) or the fake
    // ones. A recording writes mono frames into a user sound from its start, wrapping when it
    // loops and stopping at its end otherwise; the position counts frames into the sound.
    Result getRecordNumDrivers(int* count);
    Result getRecordDriverInfo(int id, char* name, int nameLength, Guid* guid);
    // The output-format bits of the format the device opens with, and its rate range.
    Result getRecordDriverCaps(int id, Caps* caps, int* minFrequency, int* maxFrequency);
    Result recordStart(int id, Sound* sound, bool loop);
    Result recordStop(int id);
    Result isRecording(int id, bool* recording);
    Result getRecordPosition(int id, unsigned int* position);
    Result getVersion(unsigned int* version);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
    // Offline output only: mixes `blocks` DSP buffers on the calling thread into `out`
    // (interleaved float, blocks x buffer length x output channels); null `out` drops them.
    Result mixBlocks(int blocks, float* out);
};

class Sound
{
public:
    Result release();
    Result getOpenState(OpenState* state, unsigned int* percentBuffered, bool* starving);
    Result getLength(unsigned int* length, TimeUnit unit);
    Result getFormat(SoundType* type, SoundFormat* format, int* channels, int* bits);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    Result setDefaults(float frequency, float volume, float pan, int priority);
    Result getNumSubSounds(int* count);
    Result getSubSound(int index, Sound** subSound);
    Result getName(char* name, int nameLength);
    Result setMode(Mode mode);
    Result getMode(Mode* mode);
    Result setLoopCount(int count);
    // Offsets and lengths in bytes of the sound's float samples. A range running past the end
    // wraps to the start as a second region; an offset outside the sound, or a length longer
    // than the sound, answers ERR_INVALID_PARAM and touches nothing.
    Result lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* length1, unsigned int* length2);
    Result unlock(void* ptr1, void* ptr2, unsigned int length1, unsigned int length2);
    Result getSystemObject(System** system);
    // The bytes the sound holds (its samples and its record, with its sub-sounds').
    Result getMemoryInfo(unsigned int memoryBits, unsigned int eventBits, unsigned int* used, void* details);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};

class Channel
{
public:
    Result stop();
    Result isPlaying(bool* playing);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    Result setPan(float pan);
    Result getPan(float* pan);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result setPriority(int priority);
    Result setPosition(unsigned int position, TimeUnit unit);
    Result getPosition(unsigned int* position, TimeUnit unit);
    Result setDelay(DelayType type, unsigned int high, unsigned int low);
    Result getDelay(DelayType type, unsigned int* high, unsigned int* low);
    Result setLoopCount(int count);
    Result setMode(Mode mode);
    Result getMode(Mode* mode);
    Result setCallback(ChannelCallback callback);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result getCurrentSound(Sound** sound);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result set3DPanLevel(float level);
    Result set3DSpread(float degrees);
    Result set3DDopplerLevel(float level);
    // A sound cone: full level within the inside angle, `outsideVolume` beyond the outside angle,
    // blended between (angles in degrees, whole cone widths). A zero orientation has no cone.
    Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    Result set3DConeOrientation(const Vector* orientation);
    Result get3DConeOrientation(Vector* orientation);
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties);
    // Every voice is mixed: none goes virtual.
    Result isVirtual(bool* isVirtual);
    // The setters above in one call under one lock: each field whose bit is set is checked and
    // applied exactly as its own setter would (position and velocity together, as
    // set3DAttributes). A refused field leaves the others applied. `applied` receives the bits
    // that were accepted and `isVirtual` what isVirtual answers (either may be null). Answers
    // the first refusal, OK when there is none.
    Result setParameters(const ChannelParameters* parameters, unsigned int* applied, bool* isVirtual);
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result getDSPHead(DSP** dsp);
    Result getIndex(int* index);
    Result getSystemObject(System** system);
    // The bytes the sound holds (its samples and its record, with its sub-sounds').
    Result getMemoryInfo(unsigned int memoryBits, unsigned int eventBits, unsigned int* used, void* details);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};

class ChannelGroup
{
public:
    Result release();
    Result addGroup(ChannelGroup* group);
    Result getNumGroups(int* count);
    Result getGroup(int index, ChannelGroup** group);
    Result getParentGroup(ChannelGroup** group);
    Result getNumChannels(int* count);
    Result getChannel(int index, Channel** channel);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setPitch(float pitch);
    Result getPitch(float* pitch);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result stop();
    Result setAudibilityFactor(float factor);
    Result getAudibilityFactor(float* factor);
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result getDSPHead(DSP** dsp);
    // The last `numValues` output frames of channel `channel` of the group's head.
    Result getWaveData(float* values, int numValues, int channel);
    // The spectrum of the group's last 2 x `numValues` output frames of `channel` (-1: their
    // average) under `window` (0 rectangle, 1 triangle, 2 Hamming, 3 Hann, 4 Blackman,
    // 5 Blackman-Harris): `numValues` magnitudes, bin k at k x rate / (2 x numValues), a full-scale
    // sine reading about 1. `numValues` is a power of two from 64 to 8192; anything else, a
    // channel the group does not have or an unknown window answers ERR_INVALID_PARAM and writes
    // nothing.
    Result getSpectrum(float* values, int numValues, int channel, int window);
    Result getName(char* name, int nameLength);
    Result getSystemObject(System** system);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};

class DSP
{
public:
    Result release();
    Result addInput(DSP* input, DSPConnection** connection);
    Result disconnectFrom(DSP* target);
    Result disconnectAll(bool inputs, bool outputs);
    Result remove();
    Result getNumInputs(int* count);
    Result getNumOutputs(int* count);
    Result getInput(int index, DSP** input, DSPConnection** connection);
    Result getOutput(int index, DSP** output, DSPConnection** connection);
    Result setActive(bool active);
    Result getActive(bool* active);
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* valueText, int valueTextLength);
    Result getNumParameters(int* count);
    Result getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength, float* min, float* max);
    Result getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight);
    Result getType(DSPType* type);
    Result reset();
    Result getSystemObject(System** system);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};

class DSPConnection
{
public:
    Result setMix(float mix);
    Result getMix(float* mix);
    Result getInput(DSP** input);
    Result getOutput(DSP** output);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};

class Reverb
{
public:
    Result release();
    Result setProperties(const ReverbProperties* properties);
    Result getProperties(ReverbProperties* properties);
    Result set3DAttributes(const Vector* position, float minDistance, float maxDistance);
    Result setActive(bool active);
    Result getActive(bool* active);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
};
}
