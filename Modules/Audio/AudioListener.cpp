/*
 * Feeds the position, velocity and axes of the game object's transform to the sound kit and hangs
 * the object's filter units on the group that the mix runs through. AddToManager joins the
 * manager's list, applies the filters and sends a first update; after that the manager calls
 * Update and FixedUpdate, and the velocity mode decides which of them does the work. ApplyFilters
 * runs again when a component is added and when the sound system was rebuilt, so it has to stand
 * being repeated. The free functions at the end read waveform and spectrum data from the kit's
 * master group and need no listener.
 */
#include "Modules/Audio/AudioListener.h"

#include "Modules/Audio/AudioManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Modules/Audio/filters/AudioFilter.h"
#include "Modules/Audio/filters/AudioLowPassFilter.h"
#include "Modules/Audio/scripting/AudioCustomFilter.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Any component added to the game object, enabled or not, moves its filters into place.
void ListenerDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    // The callback is registered for the AudioListener type, which is what makes this downcast
    // hold.
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}

void InitializeAudioListenerClass()
{
    GetMessageHandler().RegisterMessageCallback(AudioListener::GetTypeStatic(), kOnDidAddComponent, &ListenerDidAddComponent, nullptr);
}
} // namespace

IMPLEMENT_OBJECT_CLASS(AudioListener, {.persistentTypeID = 81, .callbacks = {.initialize = InitializeAudioListenerClass}})

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_ExtensionPropertyValues(kMemAudio)
{
    // Until DoUpdate takes the matrix from the transform, readers get the identity.
    m_WorldToLocalMatrix.SetIdentity();
    m_Node.owner = this;
}

AudioListener::~AudioListener()
{
    // The node is embedded in this object: left in the manager's list, it would point into freed
    // memory.
    SoundList<AudioListener>::Remove(m_Node);
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_ExtensionPropertyValues);
    transfer.Align();
}
IMPLEMENT_TRANSFERS(AudioListener)

void AudioListener::Reset()
{
    Super::Reset();
    m_ExtensionPropertyValues.clear_dealloc();
}

namespace
{
// A direction no longer than 1e-5 has no usable orientation: the zero vector stands for it.
Vector3f UnitOrZero(const Vector3f& v)
{
    // Dividing by a length of zero would put NaN into the axes sent to the kit. (0, 0, 4) becomes
    // (0, 0, 1), while (0, 0, 0.000001) becomes zero.
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

float CurrentInverseDeltaTime()
{
    // With no time manager the factor is 0, and DoUpdate reports a velocity of zero.
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetInverseDeltaTime() : 0.0f;
}
} // namespace

// Replaces the automatic mode by fixed or dynamic at the first update, asking the manager whether
// a rigid body moves the object. The answer overwrites the automatic value, so a body added later
// goes unnoticed until SetVelocityUpdateMode sets the automatic mode again.
void AudioListener::ResolveVelocityUpdateMode()
{
    if (m_VelocityUpdateMode == kVelocityUpdateAuto)
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(GetGameObjectPtr());
}

void AudioListener::Update()
{
    ResolveVelocityUpdateMode();
    // FixedUpdate tests for the other mode, so a listener is not measured in both loops; two
    // measurements against the one m_LastPosition would each see just part of the movement.
    if (m_VelocityUpdateMode == kVelocityUpdateDynamic)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateFixed)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    // Without a transform the kit keeps the last attributes. The test also covers a null game
    // object, which the filter lookup at the end relies on.
    if (!transform)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocalMatrix = transform->GetWorldToLocalMatrix();
    // Distance since the last update times updates per second: 0.5 units at an inverse delta time
    // of 50 give 25 units per second.
    m_Velocity = (position - m_LastPosition) * CurrentInverseDeltaTime();
    const Vector3f forward = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->UpdateListener(position, m_Velocity, up, forward);
    m_LastPosition = position;
    // The whole mix has no distance: a low-pass here takes its curve's first key.
    if (AudioLowPassFilter* lowPass = go->QueryComponent<AudioLowPassFilter>())
        lowPass->SetCutoffFrequencyOnDSP(lowPass->CutoffAtDistance(0.0f, 0.0f));
}

// Walks the components and puts each filter unit into the effects group. With filters A and B, A
// enters at the head and then B in front of it; sound flows towards the head, so it passes A first
// and B second.
void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* go = GetGameObjectPtr();
    SoundKit::ChannelGroup* group = manager ? manager->GetChannelGroup_FX_IgnoreVolume() : nullptr;
    if (!go || !group)
        return;
    // Each unit enters at the head of the group's chain: the first filter is the first the mix
    // passes.
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentPtrAtIndex(i);
        if (!component)
            continue;
        // A built-in filter hands over its own unit; another component is asked for a script
        // filter unit and is skipped when it has none.
        SoundKit::DSP* dsp = component->Is<AudioFilter>() ? static_cast<AudioFilter*>(component)->GetOrCreateDSP() : GetScriptFilterDSP(*component, true);
        if (!dsp)
            continue;
        // A script filter that a source plays as its sound stays with that source.
        void* userData = nullptr;
        dsp->getUserData(&userData);
        if (AudioCustomFilter* scriptFilter = component->Is<AudioFilter>() ? nullptr : static_cast<AudioCustomFilter*>(userData))
        {
            if (scriptFilter->GetPlayingSource())
            {
                WarningStringObject("The script filter is played by an audio source and stays with it.", GetInstanceID());
                continue;
            }
            scriptFilter->SetListener(this);
        }
        // Taking the unit out first lets this method be repeated: the unit moves instead of being
        // added twice, and adding them all again restores the component order.
        AUDIO_KIT_CHECK(dsp->remove());
        AUDIO_KIT_CHECK(group->addDSP(dsp, nullptr));
    }
}

// CloseFMOD calls this for the listeners it finds, in the manager's list or not, while the system
// that the units belong to is still open.
void AudioListener::ReleaseFilterDSPs()
{
    GameObject* go = GetGameObjectPtr();
    if (!go)
        return;
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
        if (Component* component = go->GetComponentPtrAtIndex(i))
        {
            if (component->Is<AudioFilter>())
                static_cast<AudioFilter*>(component)->Cleanup();
            else
                CleanupScriptFilter(*component);
        }
}

void AudioListener::AddToManager()
{
    // Starting from the current position makes the first velocity zero, however the transform
    // moved while the listener was off.
    GameObject* go = GetGameObjectPtr();
    if (Transform* transform = go ? go->QueryComponent<Transform>() : nullptr)
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioListener(*this);
    ApplyFilters();
    // Sends the attributes at once instead of waiting for the manager's next update.
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
}

int AudioListener::GetNumExtensionPropertiesForThisExtension(int32_t extensionName) const
{
    return extension_properties::CountForExtension(m_ExtensionPropertyValues, extensionName);
}

int32_t AudioListener::ReadExtensionName(int index) const
{
    return extension_properties::ReadExtensionName(m_ExtensionPropertyValues, index);
}

int32_t AudioListener::ReadExtensionPropertyName(int index) const
{
    return extension_properties::ReadPropertyName(m_ExtensionPropertyValues, index);
}

float AudioListener::ReadExtensionPropertyValue(int index) const
{
    return extension_properties::ReadPropertyValue(m_ExtensionPropertyValues, index);
}

bool AudioListener::ReadExtensionProperty(int32_t extensionName, int32_t propertyName, float* value) const
{
    return extension_properties::ReadProperty(m_ExtensionPropertyValues, extensionName, propertyName, value);
}

void AudioListener::ClearExtensionProperties(int32_t extensionName)
{
    extension_properties::Clear(m_ExtensionPropertyValues, extensionName);
}

namespace
{
// The master group and the checked channel for the whole-mix queries; `disabledMessage` is logged
// while audio is disabled.
AudioOutputDataResult MasterGroupFor(int channel, const char* disabledMessage, const char* invalidChannel, SoundKit::ChannelGroup** group)
{
    *group = nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    SoundKit::System* system = manager ? manager->GetFMODSystem() : nullptr;
    // A missing system is no error for the caller: the result is ok with a null group, and the two
    // helpers then leave the samples untouched.
    if (!system)
    {
        if (manager && manager->IsAudioDisabled())
            ErrorString(disabledMessage);
        return {true, nullptr};
    }
    SoundKit::ChannelGroup* master = nullptr;
    if (system->getMasterChannelGroup(&master) != SoundKit::OK || !master)
        return {true, nullptr};
    // Channels count from 0: with 2 output channels, 0 and 1 pass, while -1 and 2 give the
    // invalid-channel text.
    int outputChannels = 0;
    if (system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) != SoundKit::OK || channel < 0 ||
        channel >= outputChannels)
        return {false, invalidChannel};
    *group = master;
    return {true, nullptr};
}
} // namespace

AudioOutputDataResult GetOutputDataHelper(float* samples, int count, int channel)
{
    SoundKit::ChannelGroup* master = nullptr;
    AudioOutputDataResult result = MasterGroupFor(channel,
        "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.",
        "AudioListener.GetOutputDataHelper failed; invalid channel", &master);
    // The group is null both without a system and for a bad channel. The result reports the
    // channel check; what getWaveData returns is not passed on.
    if (master)
        master->getWaveData(samples, count, channel);
    return result;
}

AudioOutputDataResult GetSpectrumDataHelper(float* samples, int count, int channel, int window)
{
    SoundKit::ChannelGroup* master = nullptr;
    AudioOutputDataResult result = MasterGroupFor(channel,
        "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings.",
        "AudioListener.GetSpectrumDataHelper failed; invalid channel", &master);
    // A window type that the kit refuses does not show in the result either.
    if (master)
        master->getSpectrum(samples, count, channel, window);
    return result;
}
