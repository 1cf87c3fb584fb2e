#pragma once
// The ears of the scene: each attribute update hands the sound kit the position, velocity and
// orientation of listener 0 from the game object's transform. Every enabled listener is in the
// audio manager's list; the one enabled last is the active one that sources measure against.
// Only the extension property values are stored. Main thread only.
#include <cstdint>
#include "Modules/Audio/AudioBehaviour.h"
#include "Modules/Audio/ExtensionPropertyValue.h"
#include "Modules/Audio/sound/SoundList.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

enum AudioVelocityUpdateMode : int32_t
{
    kVelocityUpdateAuto = 0,
    kVelocityUpdateFixed = 1,
    kVelocityUpdateDynamic = 2,
};

class AudioListener : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)
public:
    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioListener() override;

    void Reset() override;
    void Update() override;
    void FixedUpdate() override;
    // Computes and sends the attributes from the transform.
    void DoUpdate();
    // Moves the units of the game object's filters into the effects group that ignores the
    // listener volume, in component order.
    void ApplyFilters();
    // Releases the units of the game object's filters (before the sound system closes).
    void ReleaseFilterDSPs();

    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocalMatrix; }
    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int32_t mode) { m_VelocityUpdateMode = mode; }
    SoundListNode<AudioListener>& GetManagerNode() { return m_Node; }

    int GetNumExtensionProperties() const { return int(m_ExtensionPropertyValues.size()); }
    int GetNumExtensionPropertiesForThisExtension(int32_t extensionName) const;
    int32_t ReadExtensionName(int index) const;
    int32_t ReadExtensionPropertyName(int index) const;
    float ReadExtensionPropertyValue(int index) const;
    bool ReadExtensionProperty(int32_t extensionName, int32_t propertyName, float* value) const;
    void ClearExtensionProperties(int32_t extensionName);
    ExtensionPropertyValues& GetExtensionPropertyValues() { return m_ExtensionPropertyValues; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void ResolveVelocityUpdateMode();

    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    int32_t m_VelocityUpdateMode = kVelocityUpdateAuto;
    Matrix4x4f m_WorldToLocalMatrix;
    SoundListNode<AudioListener> m_Node;
    ExtensionPropertyValues m_ExtensionPropertyValues;
};

// The whole mix's most recent output for one output channel into `samples`. Fails with
// "AudioListener.GetOutputDataHelper failed; invalid channel" (the text the script call raises)
// for a channel the mix does not have; answers true and touches nothing while no sound system
// runs, logging when audio is disabled.
struct AudioOutputDataResult
{
    bool ok;
    const char* error;
};
AudioOutputDataResult GetOutputDataHelper(float* samples, int count, int channel);
// The whole mix's spectrum for one output channel; the window type goes to the kit unchanged and
// the kit refuses an unknown one. Fails with "AudioListener.GetSpectrumDataHelper failed; invalid
// channel" as above.
AudioOutputDataResult GetSpectrumDataHelper(float* samples, int count, int channel, int window);
