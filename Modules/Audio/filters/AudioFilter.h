#pragma once
// The base of the built-in filter components. Each owns one effect unit of the sound kit and keeps
// it in step with its stored settings; where the unit sits in the mix is decided by the source or
// listener on the same game object, which gathers the units in component order. The unit is
// bypassed exactly while the filter is disabled. Main thread only.
#include <cstdint>
#include "Runtime/Objects/Behaviour.h"

class GameObject;
namespace SoundKit
{
class DSP;
}

class AudioFilter : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(AudioFilter, Behaviour)
public:
    // A unit type that makes no unit.
    static constexpr int32_t kNoUnitType = 65536;

    AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode, int32_t unitType = kNoUnitType);

    void MainThreadCleanup() override;
    // Joins or leaves the manager, then pushes the parameters.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The unit, made on first need; null while audio is disabled or the kit refuses. A unit made
    // for a disabled filter is bypassed with the kit's default parameters; one made again for a
    // filter in use (after its owner released it) gets the filter's parameters at once, so it is
    // never heard with defaults.
    SoundKit::DSP* GetOrCreateDSP();
    SoundKit::DSP* GetDSP() const { return m_DSP; }
    // Releases the unit; a later GetOrCreateDSP makes a new one.
    void Cleanup();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    // One parameter of the unit, when there is one (the kit clamps it to the unit's range).
    void SetUnitParameter(int index, float value);

private:
    int32_t m_DSPType;
    SoundKit::DSP* m_DSP = nullptr;
};

// Walks the filters of a game object in component order: start with index 0; null at the end.
AudioFilter* NextAudioFilter(const GameObject& go, size_t& index);
