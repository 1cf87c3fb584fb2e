#pragma once
// A reverb region around its game object: one 3D reverb of the sound kit, full within the
// minimum distance and gone beyond the maximum; the kit blends the zones at the listener. Its
// character is one of the 27 presets or, from preset 27 on, the zone's own fields. Enabled zones
// are in the audio manager's list, which moves their reverbs every frame. Main thread only.
#include <cstdint>
#include "Modules/Audio/sound/SoundList.h"
#include "Runtime/Objects/Behaviour.h"

namespace SoundKit
{
class Reverb;
struct ReverbProperties;
}

class AudioReverbZone : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour)
public:
    AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioReverbZone() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;
    // Each frame: the reverb follows the transform (its properties are not sent again).
    void Update() override;

    // The kit record for `preset`: the table's row for 0 to 26, the zone's fields otherwise
    // (negative presets included).
    SoundKit::ReverbProperties GetReverbProperties(int32_t preset) const;
    // Copies the selected properties into the fields, then updates the reverb.
    void ApplyPreset();
    // Sends the position, distances and selected properties to the reverb, when there is one.
    void UpdateReverb();
    // Makes (or reactivates) the reverb, unless audio is disabled.
    void Init();
    // Releases the reverb.
    void Cleanup();
    SoundKit::Reverb* GetFMODReverb() const { return m_FMODReverb; }
    SoundListNode<AudioReverbZone>& GetManagerNode() { return m_Node; }

    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int32_t preset);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    int32_t GetRoom() const { return m_Room; }
    void SetRoom(int32_t value);
    int32_t GetRoomHF() const { return m_RoomHF; }
    void SetRoomHF(int32_t value);
    int32_t GetRoomLF() const { return m_RoomLF; }
    void SetRoomLF(int32_t value);
    float GetDecayTime() const { return m_DecayTime; }
    void SetDecayTime(float value);
    float GetDecayHFRatio() const { return m_DecayHFRatio; }
    void SetDecayHFRatio(float value);
    int32_t GetReflections() const { return m_Reflections; }
    void SetReflections(int32_t value);
    float GetReflectionsDelay() const { return m_ReflectionsDelay; }
    void SetReflectionsDelay(float value);
    int32_t GetReverb() const { return m_Reverb; }
    void SetReverb(int32_t value);
    float GetReverbDelay() const { return m_ReverbDelay; }
    void SetReverbDelay(float value);
    float GetHFReference() const { return m_HFReference; }
    void SetHFReference(float value);
    float GetLFReference() const { return m_LFReference; }
    void SetLFReference(float value);
    float GetDiffusion() const { return m_Diffusion; }
    void SetDiffusion(float value);
    float GetDensity() const { return m_Density; }
    void SetDensity(float value);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void ClampFields();
    void SendPosition();

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int32_t m_ReverbPreset = 1;
    int32_t m_Room = 0, m_RoomHF = 0, m_RoomLF = 0;
    float m_DecayTime = 1.0f, m_DecayHFRatio = 0.5f;
    int32_t m_Reflections = 0;
    float m_ReflectionsDelay = 0.0f;
    int32_t m_Reverb = 0;
    float m_ReverbDelay = 0.0f;
    float m_HFReference = 5000.0f, m_LFReference = 250.0f;
    float m_Diffusion = 100.0f, m_Density = 100.0f;
    SoundKit::Reverb* m_FMODReverb = nullptr;
    SoundListNode<AudioReverbZone> m_Node;
};
