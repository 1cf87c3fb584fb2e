// The public calls of sounds.
#include "External/SoundKit/KitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace SoundKit
{
using namespace Internal;

// `this` is a handle in the form of a pointer, not an object, so methods reach state only through
// the resolved `impl`. The macro declares `impl` in the method's own scope and leaves its last
// semicolon to the caller, so it must stand as a full statement, once per method.
#define SK_SOUND(call, ...)                                                         \
    SK_ENTER(call, __VA_ARGS__);                                                    \
    SoundImpl* impl = static_cast<SoundImpl*>(ResolveHandle(this, Kind::Sound));    \
    if (!impl)                                                                      \
    SK_RETURN(ERR_INVALID_HANDLE)

Result Sound::release()
{
    // Legal in every open state: a non-blocking open still under way is cancelled, and its
    // result dropped when it comes.
    SK_SOUND("Sound::release", "-");
    // `impl` must not be used after this line.
    DestroySound(impl);
    SK_RETURN(OK);
}

// Answers during loading too, so a caller can poll it. The percentage has no steps between: 0
// until the sound is ready, then 100. Each output may be null.
Result Sound::getOpenState(OpenState* state, unsigned int* percentBuffered, bool* starving)
{
    SK_SOUND("Sound::getOpenState", "-");
    if (state)
        *state = impl->openState;
    if (percentBuffered)
        *percentBuffered = impl->openState == OPENSTATE_READY ? 100 : 0;
    if (starving)
        *starving = false;
    // A failed non-blocking open answers why it failed.
    SK_RETURN(impl->openState == OPENSTATE_ERROR ? impl->openResult : OK);
}

// The products are formed in 64 bits: 10,000,000 frames times 1000 would overflow 32 bits, but at
// 44100 Hz gives 226757 ms. Milliseconds follow the default frequency, so setDefaults changes
// them. PCMBYTES counts the floats held and RAWBYTES the source's bit depth: 1000 stereo frames of
// 16 bits are 8000 and 4000 bytes.
Result Sound::getLength(unsigned int* length, TimeUnit unit)
{
    SK_SOUND("Sound::getLength", "%u", unit);
    if (impl->openState == OPENSTATE_LOADING)
        SK_RETURN(ERR_NOTREADY);
    if (!length)
        SK_RETURN(ERR_INVALID_PARAM);
    if (unit == TIMEUNIT_PCM)
        *length = impl->frames;
    else if (unit == TIMEUNIT_MS)
        *length = impl->frequency > 0 ? unsigned(uint64_t(impl->frames) * 1000 / uint64_t(impl->frequency)) : 0;
    else if (unit == TIMEUNIT_PCMBYTES)
        *length = unsigned(uint64_t(impl->frames) * sizeof(float) * unsigned(impl->channels));
    else if (unit == TIMEUNIT_RAWBYTES)
        *length = unsigned(uint64_t(impl->frames) * unsigned(impl->bits / 8) * unsigned(impl->channels));
    else
        SK_RETURN(ERR_INVALID_PARAM);
    SK_RETURN(OK);
}

Result Sound::getFormat(SoundType* type, SoundFormat* format, int* channels, int* bits)
{
    SK_SOUND("Sound::getFormat", "-");
    if (impl->openState == OPENSTATE_LOADING)
        SK_RETURN(ERR_NOTREADY);
    // The samples are held as float whatever the source's encoding, and lock() hands out floats.
    if (type)
        *type = impl->type;
    if (format)
        *format = SOUND_FORMAT_PCMFLOAT;
    if (channels)
        *channels = impl->channels;
    // The width of the floats, to agree with the format above; the source's own depth,
    // `impl->bits`, shows only in getLength's RAWBYTES.
    if (bits)
        *bits = 32;
    SK_RETURN(OK);
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SK_SOUND("Sound::getDefaults", "-");
    if (frequency)
        *frequency = impl->frequency;
    if (volume)
        *volume = impl->volume;
    if (pan)
        *pan = impl->pan;
    if (priority)
        *priority = impl->priority;
    SK_RETURN(OK);
}

Result Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    SK_SOUND("Sound::setDefaults", "%g %g %g %d", frequency, volume, pan, priority);
    // Checked before the ranges because a NaN compares false with every bound and would pass them.
    // Nothing is stored until both checks pass, so a refused call leaves all four defaults as they
    // were.
    if (!std::isfinite(frequency) || !std::isfinite(volume) || !std::isfinite(pan))
        SK_RETURN(ERR_INVALID_FLOAT);
    // Volume has no upper bound here, while a frequency of 0 is refused. Both ends of the pan and
    // priority ranges are allowed.
    if (frequency <= 0 || volume < 0 || pan < -1 || pan > 1 || priority < 0 || priority > 256)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->frequency = frequency;
    impl->volume = volume;
    impl->pan = pan;
    impl->priority = priority;
    SK_RETURN(OK);
}

Result Sound::getNumSubSounds(int* count)
{
    SK_SOUND("Sound::getNumSubSounds", "-");
    if (impl->openState == OPENSTATE_LOADING)
        SK_RETURN(ERR_NOTREADY);
    if (!count)
        SK_RETURN(ERR_INVALID_PARAM);
    *count = int(impl->subSounds.size());
    SK_RETURN(OK);
}

Result Sound::getSubSound(int index, Sound** subSound)
{
    SK_SOUND("Sound::getSubSound", "%d", index);
    if (impl->openState == OPENSTATE_LOADING)
        SK_RETURN(ERR_NOTREADY);
    // The negative test comes before the cast, which would turn -1 into a huge index. A sound
    // without sub-sounds refuses every index.
    if (!subSound || index < 0 || size_t(index) >= impl->subSounds.size())
        SK_RETURN(ERR_INVALID_PARAM);
    *subSound = AsPublic<Sound>(impl->subSounds[size_t(index)]->handle);
    SK_RETURN(OK);
}

Result Sound::getName(char* name, int nameLength)
{
    SK_SOUND("Sound::getName", "-");
    if (!name || nameLength <= 0)
        SK_RETURN(ERR_INVALID_PARAM);
    // A longer name is cut to fit with its terminator, and the call still answers OK: a length of
    // 5 leaves four characters.
    std::snprintf(name, size_t(nameLength), "%s", impl->name);
    SK_RETURN(OK);
}

// Only the loop and 2D/3D bits are taken; others passed in are ignored, and those already stored
// stay. Setting one bit of a pair clears its opposite: from 0x9 (loop off, 2D), passing 0x12 (loop
// normal, 3D) gives 0xa and then 0x12. If both bits of a pair are passed, the later test wins, so
// loop off and 2D prevail.
Result Sound::setMode(Mode mode)
{
    SK_SOUND("Sound::setMode", "0x%x", mode);
    if (mode & MODE_LOOP_NORMAL)
        impl->mode = (impl->mode & ~MODE_LOOP_OFF) | MODE_LOOP_NORMAL;
    if (mode & MODE_LOOP_OFF)
        impl->mode = (impl->mode & ~MODE_LOOP_NORMAL) | MODE_LOOP_OFF;
    if (mode & MODE_3D)
        impl->mode = (impl->mode & ~MODE_2D) | MODE_3D;
    if (mode & MODE_2D)
        impl->mode = (impl->mode & ~MODE_3D) | MODE_2D;
    SK_RETURN(OK);
}

Result Sound::getMode(Mode* mode)
{
    SK_SOUND("Sound::getMode", "-");
    if (!mode)
        SK_RETURN(ERR_INVALID_PARAM);
    *mode = impl->mode;
    SK_RETURN(OK);
}

Result Sound::setLoopCount(int count)
{
    // The count is stored apart from the mode, so the loop bits stay as setMode left them.
    SK_SOUND("Sound::setLoopCount", "%d", count);
    if (count < -1)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->loopCount = count;
    SK_RETURN(OK);
}

// Hands out pointers straight into the sound's samples, not a copy, so they hold only while that
// storage stays in place. With 4000 bytes of samples, offset 3000 and length 2000 give 1000 bytes
// from 3000 and then 1000 from the start.
Result Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* length1, unsigned int* length2)
{
    SK_SOUND("Sound::lock", "%u %u", offset, length);
    if (impl->openState == OPENSTATE_LOADING)
        SK_RETURN(ERR_NOTREADY);
    if (!ptr1 || !length1)
        SK_RETURN(ERR_INVALID_PARAM);
    uint64_t size = uint64_t(impl->samples.size()) * sizeof(float);
    // Keeping the offset below the size stops `size - offset` from wrapping, and a length within
    // the size keeps the second region from running into the first. An empty sound has size 0 and
    // refuses every offset.
    if (length == 0 || offset >= size || length > size)
        SK_RETURN(ERR_INVALID_PARAM);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(impl->samples.data());
    // A range running past the end goes on from the start of the sound in a second region, as
    // a looping sound is played; without room for the second region nothing is locked.
    const uint64_t first = std::min<uint64_t>(length, size - offset);
    if (first < length && (!ptr2 || !length2))
        SK_RETURN(ERR_INVALID_PARAM);
    *ptr1 = bytes + offset;
    *length1 = unsigned(first);
    // A range that does not wrap gives a null second pointer and length 0.
    if (ptr2)
        *ptr2 = first < length ? bytes : nullptr;
    if (length2)
        *length2 = unsigned(length - first);
    SK_RETURN(OK);
}

// There is nothing to copy back, because lock's pointers lead to the samples themselves; only the
// handle is checked and the arguments are ignored.
Result Sound::unlock(void*, void*, unsigned int, unsigned int)
{
    SK_SOUND("Sound::unlock", "-");
    SK_RETURN(OK);
}

Result Sound::getSystemObject(System** system)
{
    SK_SOUND("Sound::getSystemObject", "-");
    if (!system)
        SK_RETURN(ERR_INVALID_PARAM);
    *system = AsPublic<System>(impl->system->handle);
    SK_RETURN(OK);
}

Result Sound::setUserData(void* userData)
{
    SK_SOUND("Sound::setUserData", "%p", userData);
    impl->userData = userData;
    SK_RETURN(OK);
}

Result Sound::getUserData(void** userData)
{
    SK_SOUND("Sound::getUserData", "-");
    if (!userData)
        SK_RETURN(ERR_INVALID_PARAM);
    *userData = impl->userData;
    SK_RETURN(OK);
}
}

namespace SoundKit
{
using namespace Internal;

namespace
{
size_t SoundBytes(const SoundImpl* sound)
{
    // Capacity rather than size, since reserved but unused room is held memory too. Sub-sounds are
    // added recursively, each with its own record and samples.
    size_t bytes = sizeof(SoundImpl) + sound->samples.capacity() * sizeof(float);
    for (const SoundImpl* sub : sound->subSounds)
        bytes += SoundBytes(sub);
    return bytes;
}
}

Result Sound::getMemoryInfo(unsigned int, unsigned int, unsigned int* used, void*)
{
    SK_SOUND("Sound::getMemoryInfo", "-");
    if (!used)
        SK_RETURN(ERR_INVALID_PARAM);
    // Summed in size_t and then capped, so a total beyond 32 bits reads as 0xffffffff instead of
    // wrapping to a small number.
    size_t bytes = SoundBytes(impl);
    *used = bytes > 0xffffffffu ? 0xffffffffu : unsigned(bytes);
    SK_RETURN(OK);
}
}
