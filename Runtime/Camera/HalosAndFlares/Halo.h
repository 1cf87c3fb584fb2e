#pragma once
// A glow sprite at its game object's position, drawn by the halo manager while the halo is
// active and enabled; and the halo layer, a data-less component kept for stored scenes (halo
// drawing does not depend on it).
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/Behaviour.h"

class Halo : public Behaviour
{
    DECLARE_OBJECT_CLASS(Halo, Behaviour)
public:
    Halo(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Halo() override;

    void Reset() override;
    // A negative size (from a file) would reach behind the camera: sizes below 0 become 0.
    void CheckConsistency() override;
    // After the behaviour's step, refreshes the entry unless the mode's bit 0 is set.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    ColorRGBA32 GetColor() const { return m_Color; }
    float GetSize() const { return m_Size; }
    // The manager's handle, 0 while the halo has no entry.
    int32_t GetHandle() const { return m_Handle; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // Sends transform, colour, size and layer bit to the entry.
    void RefreshEntry();

    ColorRGBA32 m_Color;
    float m_Size;
    int32_t m_Handle;
};

class HaloLayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(HaloLayer, Behaviour)
public:
    HaloLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
