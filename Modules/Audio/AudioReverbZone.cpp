/*
 * Keeps one reverb of the sound kit in step with a zone's serialized fields and its transform.
 * Enabling the zone creates or reactivates the reverb and puts the zone in the audio manager's
 * list; disabling only deactivates it, and cleanup releases it. Changes to preset or fields pass
 * through UpdateReverb, which sends position, distances and properties, while the per-frame update
 * sends just position and distances. Without a reverb, as when audio is disabled, the fields still
 * change and are sent when Init next succeeds.
 */
#include "Modules/Audio/AudioReverbZone.h"

#include <algorithm>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/filters/ReverbPresets.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(AudioReverbZone, {.persistentTypeID = 167})

namespace
{
// Null both without a manager and with audio disabled. Code that only maintains the manager's list
// asks GetAudioManagerPtr instead, because a zone is listed even while audio is disabled.
AudioManager* ZoneAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() ? manager : nullptr;
}
} // namespace

AudioReverbZone::AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // The list holds nodes, and the owner pointer leads from a node back to its zone.
    m_Node.owner = this;
    // Fills the fields from the default preset's row; there is no reverb yet, so nothing is sent.
    ApplyPreset();
}

AudioReverbZone::~AudioReverbZone()
{
    // Last resort for a zone still linked, for instance when MainThreadCleanup found no audio
    // manager to remove it through.
    SoundList<AudioReverbZone>::Remove(m_Node);
}

// Only the settings are transferred. The reverb pointer and the list node are runtime state,
// rebuilt through AddToManager.
template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_MinDistance);
    TRANSFER(m_MaxDistance);
    TRANSFER(m_ReverbPreset);
    TRANSFER(m_Room);
    TRANSFER(m_RoomHF);
    TRANSFER(m_DecayTime);
    TRANSFER(m_DecayHFRatio);
    TRANSFER(m_Reflections);
    TRANSFER(m_ReflectionsDelay);
    TRANSFER(m_Reverb);
    TRANSFER(m_ReverbDelay);
    TRANSFER(m_HFReference);
    TRANSFER(m_Diffusion);
    TRANSFER(m_Density);
    TRANSFER(m_LFReference);
    TRANSFER(m_RoomLF);
}
IMPLEMENT_TRANSFERS(AudioReverbZone)

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    // Must be set before ApplyPreset, which reads it to choose the values for all the remaining
    // fields.
    m_ReverbPreset = 1;
    ApplyPreset();
}

void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // With a table preset, the loaded fields are overwritten by the table's row, so the table wins
    // over saved values. With a custom preset they are copied onto themselves and just sent.
    ApplyPreset();
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void AudioReverbZone::ClampFields()
{
    // The minimum is settled first because the maximum is raised to it: a minimum of 20 with a
    // maximum of 15 ends as 20 and 20. The minimum is never lowered to fit the maximum.
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    m_Room = std::clamp(m_Room, -10000, 0);
    m_RoomHF = std::clamp(m_RoomHF, -10000, 0);
    m_RoomLF = std::clamp(m_RoomLF, -10000, 0);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = std::clamp(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = std::clamp(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = std::clamp(m_Reverb, -10000, 2000);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_HFReference = std::clamp(m_HFReference, 1000.0f, 20000.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 1000.0f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
}

SoundKit::ReverbProperties AudioReverbZone::GetReverbProperties(int32_t preset) const
{
    SoundKit::ReverbProperties p{};
    // A table row is returned whole and the zone's fields play no part. Only when no row is found
    // does the code below build the record from the fields.
    if (const ReverbPreset* row = FindReverbPreset(preset))
    {
        p.instance = row->instance;
        p.environment = row->environment;
        p.environmentDiffusion = row->environmentDiffusion;
        p.room = row->room;
        p.roomHF = row->roomHF;
        p.roomLF = row->roomLF;
        p.decayTime = row->decayTime;
        p.decayHFRatio = row->decayHFRatio;
        p.decayLFRatio = row->decayLFRatio;
        p.reflections = row->reflections;
        p.reflectionsDelay = row->reflectionsDelay;
        p.reverb = row->reverb;
        p.reverbDelay = row->reverbDelay;
        p.hfReference = row->hfReference;
        p.lfReference = row->lfReference;
        p.diffusion = row->diffusion;
        p.density = row->density;
        p.flags = row->flags;
        return p;
    }
    // The environment, its diffusion, the low-frequency decay ratio and the flags have no field in
    // the zone, so a custom zone always sends these constants.
    p.environment = -1;
    p.environmentDiffusion = 1.0f;
    p.room = m_Room;
    p.roomHF = m_RoomHF;
    p.roomLF = m_RoomLF;
    p.decayTime = m_DecayTime;
    p.decayHFRatio = m_DecayHFRatio;
    p.decayLFRatio = 1.0f;
    p.reflections = m_Reflections;
    p.reflectionsDelay = m_ReflectionsDelay;
    p.reverb = m_Reverb;
    p.reverbDelay = m_ReverbDelay;
    p.hfReference = m_HFReference;
    p.lfReference = m_LFReference;
    p.diffusion = m_Diffusion;
    p.density = m_Density;
    p.flags = 0x33F;
    return p;
}

// Copying the row into the fields also gives a custom preset its starting point: after preset 5,
// switching to 27 finds no row, reads the fields back and so continues with the values of preset
// 5. Edits made to the fields before a table preset is applied are lost.
void AudioReverbZone::ApplyPreset()
{
    const SoundKit::ReverbProperties p = GetReverbProperties(m_ReverbPreset);
    m_Room = p.room;
    m_RoomHF = p.roomHF;
    m_RoomLF = p.roomLF;
    m_DecayTime = p.decayTime;
    m_DecayHFRatio = p.decayHFRatio;
    m_Reflections = p.reflections;
    m_ReflectionsDelay = p.reflectionsDelay;
    m_Reverb = p.reverb;
    m_ReverbDelay = p.reverbDelay;
    m_HFReference = p.hfReference;
    m_LFReference = p.lfReference;
    m_Diffusion = p.diffusion;
    m_Density = p.density;
    UpdateReverb();
}

// Callers must have checked that the reverb exists. A zone without a game object or transform is
// placed at the origin.
void AudioReverbZone::SendPosition()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const SoundKit::Vector at{position.x, position.y, position.z};
    m_FMODReverb->set3DAttributes(&at, m_MinDistance, m_MaxDistance);
}

void AudioReverbZone::UpdateReverb()
{
    if (!m_FMODReverb)
        return;
    SendPosition();
    // Built anew from the preset and not just from the fields, since a row also carries values the
    // zone does not store, such as environment and flags.
    const SoundKit::ReverbProperties p = GetReverbProperties(m_ReverbPreset);
    m_FMODReverb->setProperties(&p);
}

void AudioReverbZone::Init()
{
    AudioManager* manager = ZoneAudioManager();
    if (!manager || !manager->GetFMODSystem())
        return;
    // A zone enabled again still has its reverb from before, as disabling keeps it; creating
    // another here would lose the old one.
    if (!m_FMODReverb)
    {
        const SoundKit::Result result = manager->GetFMODSystem()->createReverb(&m_FMODReverb);
        if (result != SoundKit::OK)
        {
            // Every other method takes a non-null pointer as a usable reverb, so a failed creation
            // must leave null.
            m_FMODReverb = nullptr;
            ErrorString((SoundKit::ErrorString)(result));
            return;
        }
    }
    m_FMODReverb->setActive(true);
    manager->RerouteReverbDSPs();
    // Catches up on everything set while there was no reverb, and on movement while the zone was
    // disabled.
    UpdateReverb();
    manager->GetFMODSystem()->update();
}

// Can be called repeatedly. Clearing the pointer turns the updates into no-ops and lets a later
// Init create a new reverb.
void AudioReverbZone::Cleanup()
{
    if (m_FMODReverb)
        m_FMODReverb->release();
    m_FMODReverb = nullptr;
}

void AudioReverbZone::MainThreadCleanup()
{
    Cleanup();
    // A zone disabled earlier has already left the list, hence the test before removing it.
    if (AudioManager* manager = GetAudioManagerPtr(); manager && m_Node.IsInList())
        manager->RemoveAudioReverbZone(*this);
    Super::MainThreadCleanup();
}

void AudioReverbZone::Update()
{
    if (ZoneAudioManager() && m_FMODReverb)
        SendPosition();
}

void AudioReverbZone::AddToManager()
{
    // Comes before the listing, so the manager's walk meets the zone with its reverb in place. The
    // zone is listed even if Init made none.
    Init();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioReverbZone(*this);
}

void AudioReverbZone::RemoveFromManager()
{
    // Silences the reverb but keeps it for the next enabling; MainThreadCleanup is where it is
    // released.
    if (m_FMODReverb)
        m_FMODReverb->setActive(false);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioReverbZone(*this);
}

void AudioReverbZone::SetReverbPreset(int32_t preset)
{
    // Selecting the current preset again changes nothing, so it does not restore fields edited
    // since.
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    ApplyPreset();
}

// Each setter clamps all the fields, not just its own: SetMinDistance(20) with a maximum of 15
// also moves the maximum to 20, and a later SetMinDistance(5) leaves it there. Under a table
// preset, a change to an acoustic field is stored but the row is what gets sent; the two distances
// take effect with any preset.
#define AUDIO_REVERB_ZONE_SETTER(Name, Type)      \
    void AudioReverbZone::Set##Name(Type value)  \
    {                                             \
        m_##Name = value;                         \
        ClampFields();                            \
        UpdateReverb();                           \
    }
AUDIO_REVERB_ZONE_SETTER(MinDistance, float)
AUDIO_REVERB_ZONE_SETTER(MaxDistance, float)
AUDIO_REVERB_ZONE_SETTER(Room, int32_t)
AUDIO_REVERB_ZONE_SETTER(RoomHF, int32_t)
AUDIO_REVERB_ZONE_SETTER(RoomLF, int32_t)
AUDIO_REVERB_ZONE_SETTER(DecayTime, float)
AUDIO_REVERB_ZONE_SETTER(DecayHFRatio, float)
AUDIO_REVERB_ZONE_SETTER(Reflections, int32_t)
AUDIO_REVERB_ZONE_SETTER(ReflectionsDelay, float)
AUDIO_REVERB_ZONE_SETTER(Reverb, int32_t)
AUDIO_REVERB_ZONE_SETTER(ReverbDelay, float)
AUDIO_REVERB_ZONE_SETTER(HFReference, float)
AUDIO_REVERB_ZONE_SETTER(LFReference, float)
AUDIO_REVERB_ZONE_SETTER(Diffusion, float)
AUDIO_REVERB_ZONE_SETTER(Density, float)
#undef AUDIO_REVERB_ZONE_SETTER
