/*
 * Implements the wrapper that stands between the engine and one kit channel, together with the
 * counted handle through which holders reach it. Setters store the requested value first, then
 * either flag it pending while there is no channel or forward it to the kit. SetFMODChannel ties
 * the wrapper to a channel and flushes the buffer, after which ApplyFrame sends just the per-frame
 * values that changed. m_SentBits links the two paths: a single setter clears the bits it touches,
 * so the next frame sends those values again. The wrapper dies in the kit's end callback or in
 * Stop, and its weak link then reads null for the remaining handles.
 */
#include "Modules/Audio/sound/SoundChannel.h"

#include <algorithm>
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace SoundKit;

namespace
{
// The tag marks user data whose owner is a SoundChannelInstance. GetSoundChannelInstance compares
// it before casting the untyped owner pointer, and the constructor writes the same value, so both
// must go through this function.
uint32_t ChannelUserDataTag()
{
    static const char kType[] = "static const char* SoundUserDataGeneric::GetUserDataString() [with T = SoundChannelInstance]";
    // The minus one leaves the terminating zero out of the hash. Being a function-local static,
    // the tag is computed on the first call only.
    static const uint32_t tag = ComputeCRC32(kType, sizeof(kType) - 1);
    return tag;
}

// The kit refuses a minimum of 0 or a maximum below the minimum; what it is given follows the
// request as closely as it accepts.
void ClampMinMaxDistance(float& minDist, float& maxDist)
{
    minDist = std::max(minDist, 0.0f);
    // Uses the minimum as already adjusted above, so the order of the two lines matters: a request
    // of 5 and 2 becomes 5 and 5.
    maxDist = std::max(maxDist, minDist);
}

#define CHANNEL_CHECK(call) AUDIO_KIT_CHECK(call)

// The per-frame values that a buffered setter's bits touch.
uint32_t SentBitsOf(uint32_t pendingBits)
{
    using B = SoundChannelParameters;
    using P = ChannelParameters;
    // Each test is for any overlap, because some masks span several bits: kMinMaxDistance covers
    // two and still maps to one per-frame bit. Bits with no per-frame counterpart, such as the
    // loop, group or delay bits, add nothing.
    uint32_t sent = 0;
    sent |= (pendingBits & B::kPos) ? P::POSITION : 0u;
    sent |= (pendingBits & B::kVel) ? P::VELOCITY : 0u;
    sent |= (pendingBits & B::kMinMaxDistance) ? P::MINMAX_DISTANCE : 0u;
    sent |= (pendingBits & B::kPanLevel) ? P::PAN_LEVEL_3D : 0u;
    sent |= (pendingBits & B::kSpread) ? P::SPREAD_3D : 0u;
    sent |= (pendingBits & B::kPan) ? P::PAN : 0u;
    sent |= (pendingBits & B::kReverbProperties) ? P::REVERB_ROOM : 0u;
    sent |= (pendingBits & B::kMute) ? P::MUTE : 0u;
    sent |= (pendingBits & B::kPriority) ? P::PRIORITY : 0u;
    return sent;
}

// The comparison is exact, without tolerance, so the smallest movement counts as a change. A
// vector with a NaN component never equals itself and is therefore sent again.
bool SameVector(const Vector& a, const Vector& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

// Returns null for a null channel, for a failed query, for empty user data and for data whose tag
// belongs to another type. The pointer found is the m_UserData member of the wrapper itself, so it
// must be cleared on the channel before the wrapper is deleted.
SoundChannelInstance* GetSoundChannelInstance(Channel* channel)
{
    void* userData = nullptr;
    if (!channel || channel->getUserData(&userData) != OK || !userData)
        return nullptr;
    const SoundUserData* data = static_cast<const SoundUserData*>(userData);
    return data->typeTag == ChannelUserDataTag() ? static_cast<SoundChannelInstance*>(data->owner) : nullptr;
}

// ---- SoundChannel ----

SoundChannel::SoundChannel(SoundWeakLink<SoundChannelInstance>* link) : m_Link(link)
{
    if (m_Link)
        m_Link->AddReference();
}

// Delegates to the link constructor so that the copy takes its own reference; the wrapper itself
// is not copied.
SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Link) {}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // The new link is referenced before the old one is released. With self-assignment the count
    // goes up and then down, and never touches zero in between.
    if (other.m_Link)
        other.m_Link->AddReference();
    Release();
    m_Link = other.m_Link;
    return *this;
}

// Drops this handle's reference to the link and leaves the wrapper playing. The pointer is nulled,
// so a second call, or the destructor after an explicit call, does nothing.
void SoundChannel::Release()
{
    if (m_Link)
        m_Link->Release();
    m_Link = nullptr;
}

SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    // The handle returned below does not own the wrapper: losing every handle leaves it alive
    // until Stop or the kit's end callback deletes it.
    SoundChannelInstance* wrapper = TOVAN_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    return SoundChannel(wrapper->m_Link);
}

// May return null once the wrapper has ended, so a holder that cannot be sure tests IsValid first.
SoundChannelInstance* SoundChannel::operator->() const
{
    CheckMainThread("SoundChannelInstance* SoundChannel::operator->() const");
    return Get();
}

// ---- the parameter buffer ----

void SoundChannelParameters::Apply(Channel& channel)
{
    // kAnyPending is a summary bit that MarkPending sets along with the specific ones, so one test
    // skips the whole walk when nothing was buffered.
    if (!(pending & kAnyPending))
        return;
    pending &= ~kAnyPending;
    if (pending & kMute)
        CHANNEL_CHECK(channel.setMute(mute));
    if (pending & kCallback)
        CHANNEL_CHECK(channel.setCallback(callback));
    if (pending & kLoop)
        channel.setMode(loop ? MODE_LOOP_NORMAL : MODE_LOOP_OFF);
    if (pending & kPositionPCM)
        CHANNEL_CHECK(channel.setPosition(position_pcm, TIMEUNIT_PCM));
    if (pending & kGroup)
        CHANNEL_CHECK(channel.setChannelGroup(group));
    if (pending & kPriority)
        CHANNEL_CHECK(channel.setPriority(priority));
    if (pending & kReverbProperties)
        CHANNEL_CHECK(channel.setReverbProperties(&reverbproperties));
    // An end-in-milliseconds delay is stored for its getter only: the kit schedules by DSP clock.
    for (DelayType type : {DELAYTYPE_DSPCLOCK_START, DELAYTYPE_DSPCLOCK_END, DELAYTYPE_DSPCLOCK_PAUSE})
    {
        // Testing the high-word bit is enough, because setDelay flags the high and low bits of a
        // type together. For a type of value 2 those are bits 14 and 18.
        if (pending & (kDelayHi << type))
            CHANNEL_CHECK(channel.setDelay(type, delayhi[type], delaylo[type]));
    }
    if (pending & kPan)
        CHANNEL_CHECK(channel.setPan(pan));
    if (pending & kPos)
        CHANNEL_CHECK(channel.set3DAttributes(&pos, &vel));
    if (pending & kOrientation)
        CHANNEL_CHECK(channel.set3DConeOrientation(&orientation));
    if (pending & kConeSettings)
        CHANNEL_CHECK(channel.set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
    if (pending & kMinMaxDistance)
    {
        // The clamping works on copies, so minDist and maxDist keep the request as it was made.
        // ApplyFrame later compares new requests against those raw values.
        float minSent = minDist, maxSent = maxDist;
        ClampMinMaxDistance(minSent, maxSent);
        CHANNEL_CHECK(channel.set3DMinMaxDistance(minSent, maxSent));
    }
    if (pending & kPanLevel)
        CHANNEL_CHECK(channel.set3DPanLevel(std::clamp(panlevel, 0.0f, 1.0f)));
    if (pending & kSpread)
        CHANNEL_CHECK(channel.set3DSpread(std::clamp(spread, 0.0f, 360.0f)));
    pending = 0;
}

// ---- life and wiring ----

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_Paused(paused), m_Parameters(), m_SoundHandle(sound)
{
    // The kit channel is given the address of m_UserData, not a copy made here, so both fields are
    // filled before SetFMODChannel can hand it out.
    m_UserData.typeTag = ChannelUserDataTag();
    m_UserData.owner = this;
    // The lists link nodes rather than wrappers; the owner pointer leads from a node back to its
    // wrapper.
    m_SoundNode.owner = m_PendingNode.owner = m_ManagerNode.owner = m_RetryNode.owner = this;
    m_Link = TOVAN_NEW(SoundWeakLink<SoundChannelInstance>, kMemAudio)(this);
    if (SoundManager* manager = GetSoundManager())
        manager->m_AllChannels.push_back(m_ManagerNode);
}

// Runs from Stop or from the end callback. The wrapper leaves its lists before its memory goes,
// since a node left behind would dangle.
SoundChannelInstance::~SoundChannelInstance()
{
    ReleaseAmbisonicDecoder();
    SoundList<SoundChannelInstance>::Remove(m_SoundNode);
    SoundList<SoundChannelInstance>::Remove(m_PendingNode);
    SoundList<SoundChannelInstance>::Remove(m_ManagerNode);
    SoundList<SoundChannelInstance>::Remove(m_RetryNode);
    // Clearing the link makes the remaining handles read null; only then does the wrapper give up
    // its own reference. The link object can outlive the wrapper for as long as handles refer to
    // it.
    m_Link->Clear();
    m_Link->Release();
    m_Link = nullptr;
    // Last: releasing the sound may queue it for disposal.
    m_SoundHandle.Release();
}

// Attaches a kit channel, or detaches with null. The base frequency has to be read before the
// buffered values are applied, because UpdatePitch multiplies by it.
void SoundChannelInstance::SetFMODChannel(Channel* channel)
{
    CheckMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel*)");
    m_FMODChannel = channel;
    // What an earlier channel accepted says nothing about this one, so the next ApplyFrame sends
    // the full set of per-frame values.
    m_SentBits = 0;
    if (!channel)
        return;
    // A decoder may have been created before there was a channel; CreateAmbisonicDecoder could not
    // add it then, so it is added here.
    if (m_AmbisonicDecoder)
        channel->addDSP(m_AmbisonicDecoder, nullptr);
    // The user data is set before the callback, since the callback finds its wrapper through it.
    AUDIO_KIT_CHECK(channel->setUserData(&m_UserData));
    AUDIO_KIT_CHECK(channel->setCallback(FMODChannelCallback));
    AUDIO_KIT_CHECK(channel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

// The kit started the channel paused: the pause state goes last, after everything it must hear.
void SoundChannelInstance::ApplyBufferedParameters()
{
    CheckMainThread("void SoundChannelInstance::ApplyBufferedParameters()");
    if (!m_FMODChannel)
        return;
    m_Parameters.Apply(*m_FMODChannel);
    // Volume and pitch are not in the parameter buffer. They are computed from the current
    // factors, so changes made while there was no channel take effect here.
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

// Tries the refused position again. A failure of any kind leaves the pending bit set and the
// wrapper in the retry list, so it is tried again at the next call.
void SoundChannelInstance::Update()
{
    if (m_FMODChannel && (m_Parameters.pending & SoundChannelParameters::kPositionPCM) &&
        m_FMODChannel->setPosition(m_Parameters.position_pcm, TIMEUNIT_PCM) == OK)
        m_Parameters.pending &= ~SoundChannelParameters::kPositionPCM;
    // Leaves the list when the position has been accepted, when a setter has meanwhile cleared the
    // bit, or when there is no channel to send to.
    if (!m_FMODChannel || !(m_Parameters.pending & SoundChannelParameters::kPositionPCM))
        SoundList<SoundChannelInstance>::Remove(m_RetryNode);
}

void SoundChannelInstance::Stop()
{
    CheckMainThread("void SoundChannelInstance::Stop()");
    ReleaseAmbisonicDecoder();
    if (m_FMODChannel)
    {
        // The kit's end callback destroys the wrapper inside stop. When stop fails no callback
        // comes: the wrapper is ended here, or a sound being destroyed would wait on it forever.
        SoundChannel self(m_Link);
        // The local handle keeps the link, not the wrapper, alive. After this call members may be
        // touched only if the handle is still valid, because the end callback may already have
        // deleted this object.
        AUDIO_KIT_CHECK(m_FMODChannel->stop());
        if (!self.IsValid())
            return;
        // The channel still exists after a failed stop. Without this, a later callback would find
        // user data inside the wrapper deleted below.
        m_FMODChannel->setUserData(nullptr);
    }
    TOVAN_DELETE(this, kMemAudio);
}

Result SoundChannelInstance::FMODChannelCallback(Channel* channel, ChannelCallbackType type, void*, void*)
{
    CheckMainThread("static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL*, FMOD_CHANNEL_CALLBACKTYPE, void*, void*)");
    // Other callback types are answered with OK and leave the wrapper alone.
    if (type != CHANNEL_CALLBACKTYPE_END)
        return OK;
    SoundChannelInstance* wrapper = GetSoundChannelInstance(channel);
    if (!wrapper)
        return OK;
    // Cleared first, so that a later lookup on this channel yields null instead of a pointer into
    // the deleted wrapper.
    AUDIO_KIT_CHECK(channel->setUserData(nullptr));
    TOVAN_DELETE(wrapper, kMemAudio);
    return OK;
}

// The distance the kit passes in is ignored. The holder has to store its attenuation through
// SetDistanceAttenuation beforehand, otherwise the initial 1 is returned.
float SoundChannelInstance::RolloffCallback(Channel* channel, float)
{
    SoundChannelInstance* wrapper = GetSoundChannelInstance(channel);
    return wrapper ? wrapper->m_DistanceAttenuation : 1.0f;
}

// Reads the orientation the kit holds and sends the same vector back, so the stored request is not
// consulted. The key is recorded even without a channel, so the same key will not trigger a resend
// later.
void SoundChannelInstance::ResendConeOrientation(int32_t key)
{
    CheckMainThread("void SoundChannelInstance::ReapplyConeOrientation(int)");
    if (m_FMODChannel)
    {
        Vector vec = {};
        AUDIO_KIT_CHECK(m_FMODChannel->get3DConeOrientation(&vec));
        AUDIO_KIT_CHECK(m_FMODChannel->set3DConeOrientation(&vec));
    }
    m_ConeOrientationKey = key;
}

SoundKit::DSP* SoundChannelInstance::CreateAmbisonicDecoder(uint64_t effectKind, void* ownerData)
{
    AudioManager* manager = GetAudioManagerPtr();
    // An existing decoder is reused, and a different effectKind does not replace it until
    // ReleaseAmbisonicDecoder has been called.
    if (!m_AmbisonicDecoder && manager && manager->GetFMODSystem())
    {
        if (AudioEffectDefinitionHandle* definition = manager->GetAmbisonicDecoderDefinition(effectKind))
            m_AmbisonicDecoder = InstantiateEffect(*definition, *manager->GetFMODSystem(), nullptr, nullptr, ownerData);
    }
    if (m_AmbisonicDecoder && m_FMODChannel)
        m_FMODChannel->addDSP(m_AmbisonicDecoder, nullptr);
    return m_AmbisonicDecoder;
}

void SoundChannelInstance::ReleaseAmbisonicDecoder()
{
    if (m_AmbisonicDecoder)
        m_AmbisonicDecoder->release();
    // Nulling makes a repeated release harmless: Stop releases the decoder and the destructor it
    // triggers calls this again.
    m_AmbisonicDecoder = nullptr;
}

// ---- engine factors ----

void SoundChannelInstance::UpdatePauseState()
{
    CheckMainThread("void SoundChannelInstance::UpdatePauseState()");
    if (m_FMODChannel)
        AUDIO_KIT_CHECK(m_FMODChannel->setPaused(m_Paused));
}

// ---- setters: store, then forward or flag pending ----

#define CHANNEL_SETTER_FORWARD(bits, call)           \
    if (!m_FMODChannel)                              \
    {                                                \
        m_Parameters.MarkPending(bits);              \
        return OK;                                   \
    }                                                \
    m_Parameters.pending &= ~uint32_t(bits);         \
    ForgetSent(SentBitsOf(bits));                    \
    const Result result = m_FMODChannel->call;       \
    CheckAudioKitCall(result, "m_FMODChannel->" #call, __FILE__, __LINE__); \
    return result

// Either pointer may be null, which leaves that stored value and its bit as they were. The
// pointers are read during the call only for the copies made here and the forwarded kit call.
Result SoundChannelInstance::set3DAttributes(const Vector* pos, const Vector* vel)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR*, const FMOD_VECTOR*)");
    uint32_t bits = 0;
    if (pos)
    {
        m_Parameters.pos = *pos;
        bits |= SoundChannelParameters::kPos;
    }
    if (vel)
    {
        m_Parameters.vel = *vel;
        bits |= SoundChannelParameters::kVel;
    }
    // With a channel, the macro clears the matching pending bits, because this call supersedes an
    // older buffered value, and forgets the matching sent bits. The next ApplyFrame therefore
    // sends position or velocity even if the frame's value looks unchanged.
    CHANNEL_SETTER_FORWARD(bits, set3DAttributes(pos, vel));
}

Result SoundChannelInstance::set3DConeOrientation(Vector* orientation)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR*)");
    uint32_t bits = 0;
    if (orientation)
    {
        m_Parameters.orientation = *orientation;
        bits = SoundChannelParameters::kOrientation;
    }
    CHANNEL_SETTER_FORWARD(bits, set3DConeOrientation(orientation));
}

Result SoundChannelInstance::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::set3DConeSettings(float, float, float)");
    m_Parameters.insideconeangle = insideconeangle;
    m_Parameters.outsideconeangle = outsideconeangle;
    m_Parameters.outsidevolume = outsidevolume;
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kConeSettings, set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
}

Result SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_Parameters.minDist = minDist;
    m_Parameters.maxDist = maxDist;
    // Runs after the raw values are stored and changes only the parameters, which are what the kit
    // receives. Swapping the order would store the adjusted distances and spoil ApplyFrame's
    // comparison.
    ClampMinMaxDistance(minDist, maxDist);
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kMinMaxDistance, set3DMinMaxDistance(minDist, maxDist));
}

Result SoundChannelInstance::set3DPanLevel(float panlevel)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    m_Parameters.panlevel = panlevel;
    // A request of 1.5 is stored as 1.5 and sent as 1. Apply and ApplyFrame clamp the same way, so
    // the path taken does not change what the kit hears.
    panlevel = std::clamp(panlevel, 0.0f, 1.0f);
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kPanLevel, set3DPanLevel(panlevel));
}

Result SoundChannelInstance::set3DSpread(float spread)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    m_Parameters.spread = spread;
    spread = std::clamp(spread, 0.0f, 360.0f);
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kSpread, set3DSpread(spread));
}

Result SoundChannelInstance::setCallback(ChannelCallback callback)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK)");
    m_Parameters.callback = callback;
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kCallback, setCallback(callback));
}

Result SoundChannelInstance::setChannelGroup(ChannelGroup* group)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup*)");
    m_Parameters.group = group;
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kGroup, setChannelGroup(group));
}

Result SoundChannelInstance::setDelay(DelayType delaytype, uint32_t delayhi, uint32_t delaylo)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)");
    // The cast turns a negative type into a large unsigned number, so this one comparison guards
    // both ends of the arrays indexed below.
    if (unsigned(delaytype) > unsigned(DELAYTYPE_DSPCLOCK_PAUSE))
        return ERR_INVALID_PARAM;
    m_Parameters.delayhi[delaytype] = delayhi;
    m_Parameters.delaylo[delaytype] = delaylo;
    // Shifting both base bits by the type gives each type its own pair: a type of value 0 uses
    // bits 12 and 16, a type of value 1 uses bits 13 and 17.
    CHANNEL_SETTER_FORWARD((SoundChannelParameters::kDelayHi | SoundChannelParameters::kDelayLo) << delaytype,
        setDelay(delaytype, delayhi, delaylo));
}

Result SoundChannelInstance::setMute(bool mute)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::setMute(bool)");
    m_Parameters.mute = mute;
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kMute, setMute(mute));
}

Result SoundChannelInstance::setPan(float pan)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::setPan(float)");
    m_Parameters.pan = pan;
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kPan, setPan(pan));
}

Result SoundChannelInstance::setPriority(int32_t priority)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::setPriority(int)");
    m_Parameters.priority = priority;
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kPriority, setPriority(priority));
}

// A null pointer stores nothing and flags no specific bit, but is still forwarded when there is a
// channel.
Result SoundChannelInstance::setReverbProperties(const ReverbChannelProperties* reverbproperties)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES*)");
    uint32_t bits = 0;
    if (reverbproperties)
    {
        m_Parameters.reverbproperties = *reverbproperties;
        bits = SoundChannelParameters::kReverbProperties;
    }
    CHANNEL_SETTER_FORWARD(bits, setReverbProperties(reverbproperties));
}

Result SoundChannelInstance::SetLoop(bool loop)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_Parameters.loop = loop;
    CHANNEL_SETTER_FORWARD(SoundChannelParameters::kLoop, setMode(loop ? MODE_LOOP_NORMAL : MODE_LOOP_OFF));
}

#undef CHANNEL_SETTER_FORWARD

// ---- the per-frame batch ----

bool SoundChannelInstance::ApplyFrameWithoutChannel(const SoundChannelFrame& frame)
{
    // Going through the single setters stores the values and flags them pending in one step, so
    // SetFMODChannel delivers the latest frame when the channel arrives.
    set3DAttributes(&frame.position, &frame.velocity);
    set3DPanLevel(frame.panLevel);
    set3DSpread(frame.spread);
    setPan(frame.pan);
    set3DMinMaxDistance(frame.minDistance, frame.maxDistance);
    // A frame carries only the room value, so the other reverb fields are kept by editing a copy
    // of the stored properties.
    ReverbChannelProperties props = m_Parameters.reverbproperties;
    props.room = frame.reverbRoom;
    setReverbProperties(&props);
    // Doppler pitch and volume have no pending bits; ApplyBufferedParameters reads these members
    // when it recomputes pitch and volume.
    m_DopplerPitch = frame.dopplerPitch;
    m_Volume = frame.volume;
    setMute(frame.mute);
    setPriority(frame.priority);
    // Without a kit channel the answer is virtual, in agreement with isVirtual.
    return true;
}

bool SoundChannelInstance::ApplyFrame(const SoundChannelFrame& frame)
{
    CheckMainThread("bool SoundChannelInstance::ApplyFrame(const SoundChannelFrame&)");
    if (!m_FMODChannel)
        return ApplyFrameWithoutChannel(frame);
    using B = SoundChannelParameters;
    using P = ChannelParameters;
    SoundChannelParameters& asked = m_Parameters;
    // The kit's value follows from the asked one alone: a field asked as before, whose last
    // sending the kit accepted, needs no sending. A value unequal to itself (NaN) is sent every
    // time, and refused every time, as by its own setter.
    const uint32_t known = m_SentBits;
    // Yields 0 only if the kit accepted the field last time and the request is the same; otherwise
    // yields the bit. An unchanged pan whose PAN bit is missing from known is still sent.
    auto changed = [known](uint32_t bit, bool same) { return (known & bit) && same ? 0u : bit; };
    // Must stay the same formula as in UpdateVolume. With a frame volume of 0.8, a scale of 0.5
    // and a weight of 0.5 the result is 0.2 when the flag is set and 0.4 when it is not.
    const float volume = ((m_ChannelFlags & kSoundChannelUseVolumeScale) ? frame.volume * m_VolumeScale : frame.volume) * m_Weight;
    const float frequency = m_Pitch * frame.dopplerPitch * m_BaseFrequency;
    P next;
    // Has to run before the stores below, which overwrite the values compared against. Raw
    // requests are compared with raw requests: a spread of 400 is sent as 360 but stored as 400,
    // so asking for 400 again sends nothing. Volume and frequency are compared as combined
    // results, so a changed weight or pitch factor is noticed too.
    next.set = changed(P::POSITION, SameVector(frame.position, asked.pos)) | changed(P::VELOCITY, SameVector(frame.velocity, asked.vel)) |
               changed(P::MINMAX_DISTANCE, frame.minDistance == asked.minDist && frame.maxDistance == asked.maxDist) |
               changed(P::PAN_LEVEL_3D, frame.panLevel == asked.panlevel) | changed(P::SPREAD_3D, frame.spread == asked.spread) |
               changed(P::PAN, frame.pan == asked.pan) | changed(P::REVERB_ROOM, frame.reverbRoom == asked.reverbproperties.room) |
               changed(P::VOLUME, volume == m_SentVolume) | changed(P::FREQUENCY, frequency == m_SentFrequency) |
               changed(P::MUTE, frame.mute == asked.mute) | changed(P::PRIORITY, frame.priority == asked.priority);

    // Stored as the single setters store them.
    asked.pos = frame.position;
    asked.vel = frame.velocity;
    asked.minDist = frame.minDistance;
    asked.maxDist = frame.maxDistance;
    asked.panlevel = frame.panLevel;
    asked.spread = frame.spread;
    asked.pan = frame.pan;
    asked.reverbproperties.room = frame.reverbRoom;
    asked.mute = frame.mute;
    asked.priority = frame.priority;
    // Only bits of values a frame carries are cleared; a position waiting to be retried stays
    // pending.
    asked.pending &= ~uint32_t(B::kPos | B::kVel | B::kPanLevel | B::kSpread | B::kPan | B::kMinMaxDistance | B::kReverbProperties | B::kMute |
                               B::kPriority);
    m_DopplerPitch = frame.dopplerPitch;
    m_Volume = frame.volume;
    // The kit holds every value already: a call would change nothing there.
    if (next.set == 0)
        return m_SentVirtual;

    // Sent in the form each setter sends.
    next.position = frame.position;
    // The whole structure is filled, but next.set names the fields that are meant to be sent.
    next.velocity = frame.velocity;
    next.minDistance = frame.minDistance;
    next.maxDistance = frame.maxDistance;
    ClampMinMaxDistance(next.minDistance, next.maxDistance);
    next.panLevel3D = std::clamp(frame.panLevel, 0.0f, 1.0f);
    next.spread3D = std::clamp(frame.spread, 0.0f, 360.0f);
    next.pan = frame.pan;
    next.reverbRoom = frame.reverbRoom;
    next.volume = volume;
    next.frequency = frequency;
    next.mute = frame.mute;
    next.priority = frame.priority;
    // These starting values decide the outcome if the call fails without writing them: no field
    // counts as accepted and the channel counts as virtual.
    unsigned int applied = 0;
    bool isVirtual = true;
    AUDIO_KIT_CHECK(m_FMODChannel->setParameters(&next, &applied, &isVirtual));
    // A refused field is unknown until the kit accepts it.
    m_SentBits = (known & ~next.set) | (applied & next.set);
    // Storing a refused volume or frequency does no harm, because its cleared bit forces a new
    // sending whatever the comparison says.
    m_SentVolume = volume;
    m_SentFrequency = frequency;
    m_SentVirtual = isVirtual;
    return isVirtual;
}

Result SoundChannelInstance::SetPositionPCM(uint32_t position_pcm)
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    // Stored first, so GetPositionPCM can answer it while there is no channel and Update can send
    // it again after a refusal.
    m_Parameters.position_pcm = position_pcm;
    if (!m_FMODChannel)
    {
        m_Parameters.MarkPending(SoundChannelParameters::kPositionPCM);
        return OK;
    }
    // A newer position replaces one still waiting; the bit comes back below only if the kit is not
    // ready for this one either.
    m_Parameters.pending &= ~uint32_t(SoundChannelParameters::kPositionPCM);
    const Result result = m_FMODChannel->setPosition(position_pcm, TIMEUNIT_PCM);
    if (result == ERR_NOTREADY)
    {
        // The bit tells Update there is something to send, and the retry list is how the manager
        // finds this wrapper. Other errors are reported and not retried.
        m_Parameters.MarkPending(SoundChannelParameters::kPositionPCM);
        if (SoundManager* manager = GetSoundManager())
            manager->m_RetryChannels.push_back(m_RetryNode);
    }
    else
        CheckAudioKitCall(result, "result", __FILE__, __LINE__);
    return OK;
}

// ---- queries: the cache while there is no channel ----

Result SoundChannelInstance::getDelay(DelayType delaytype, uint32_t* delayhi, uint32_t* delaylo) const
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int*, unsigned int*)");
    if (unsigned(delaytype) > unsigned(DELAYTYPE_DSPCLOCK_PAUSE))
        return ERR_INVALID_PARAM;
    // Answers from the stored values even when there is a channel; the kit is not asked. Either
    // output pointer may be null.
    if (delayhi)
        *delayhi = m_Parameters.delayhi[delaytype];
    if (delaylo)
        *delaylo = m_Parameters.delaylo[delaytype];
    return OK;
}

Result SoundChannelInstance::isPlaying(bool* playing) const
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::isPlaying(bool*)");
    // A wrapper still waiting for its channel reports not playing, so false here does not mean
    // that playback has ended.
    if (!m_FMODChannel)
    {
        *playing = false;
        return OK;
    }
    const Result result = m_FMODChannel->isPlaying(playing);
    AUDIO_KIT_CHECK(result);
    return result;
}

Result SoundChannelInstance::isVirtual(bool* isVirtual) const
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::isVirtual(bool*)");
    if (!m_FMODChannel)
    {
        *isVirtual = true;
        return OK;
    }
    const Result result = m_FMODChannel->isVirtual(isVirtual);
    AUDIO_KIT_CHECK(result);
    return result;
}

Result SoundChannelInstance::get3DConeOrientation(Vector* orientation) const
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR*)");
    if (!orientation)
        return ERR_INVALID_PARAM;
    *orientation = m_Parameters.orientation;
    if (!m_FMODChannel)
        return OK;
    // The stored value has already been written to the output, and the kit's answer replaces it
    // when there is a channel.
    const Result result = m_FMODChannel->get3DConeOrientation(orientation);
    AUDIO_KIT_CHECK(result);
    return result;
}

Result SoundChannelInstance::getReverbProperties(ReverbChannelProperties* reverbproperties) const
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES*)");
    if (!reverbproperties)
        return ERR_INVALID_PARAM;
    *reverbproperties = m_Parameters.reverbproperties;
    if (!m_FMODChannel)
        return OK;
    const Result result = m_FMODChannel->getReverbProperties(reverbproperties);
    AUDIO_KIT_CHECK(result);
    return result;
}

Result SoundChannelInstance::GetPositionPCM(uint32_t* position_pcm) const
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::GetPositionPCM(unsigned int*)");
    // Reports the requested start position while waiting, and 0 if none was requested, since the
    // buffer starts zeroed.
    if (!m_FMODChannel)
    {
        *position_pcm = m_Parameters.position_pcm;
        return OK;
    }
    const Result result = m_FMODChannel->getPosition(position_pcm, TIMEUNIT_PCM);
    AUDIO_KIT_CHECK(result);
    return result;
}

Result SoundChannelInstance::GetPositionMS(uint32_t* position_ms) const
{
    CheckMainThread("FMOD_RESULT SoundChannelInstance::GetPositionMS(unsigned int*)");
    if (m_FMODChannel)
    {
        const Result result = m_FMODChannel->getPosition(position_ms, TIMEUNIT_MS);
        AUDIO_KIT_CHECK(result);
        return result;
    }
    *position_ms = 0;
    // With no position requested the answer is 0 and OK, and the sound's frequency is not needed.
    if (!(m_Parameters.pending & SoundChannelParameters::kPositionPCM))
        return OK;
    const SoundHandleInstance* sound = m_SoundHandle.Get();
    const float frequency = sound ? sound->GetFrequency() : 0.0f;
    // Written as a negation so that a NaN frequency is refused along with zero and negative ones.
    // The output is already 0 at this point.
    if (!(frequency > 0.0f))
        return ERR_NOTREADY;
    // A late position of a low-rate sound can exceed the 32-bit range: it is clamped, not wrapped.
    const double milliseconds = double(m_Parameters.position_pcm) * 1000.0 / double(frequency);
    *position_ms = milliseconds >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(milliseconds);
    return OK;
}
