#pragma once
// The components of lens flares: a `LensFlare` turns its game object into a flare source (a point
// at its position, or a direction along its forward axis) while it is active and enabled; a
// `FlareLayer` makes its camera draw flares while it is active and enabled.
#include <cstdint>
#include "Runtime/Graphics/BitField.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Transfer/InstanceID.h"

class Flare;

class LensFlare : public Behaviour
{
    DECLARE_OBJECT_CLASS(LensFlare, Behaviour)
public:
    LensFlare(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LensFlare() override;

    // Colour (1, 1, 1, 0), brightness 1, fade speed 3, ignore layers 6, not directional; the
    // flare stays.
    void Reset() override;
    // After the behaviour's step, sends the registration again unless the mode's bit 0 is set.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const PPtr<Flare>& GetFlare() const { return m_Flare; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetBrightness() const { return m_Brightness; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    bool GetDirectional() const { return m_Directional; }
    // The registry's handle, -1 while not registered.
    int32_t GetHandle() const { return m_Handle; }

    // Each stores the value and, while registered, sends the registration again.
    void SetFlare(InstanceID flare);
    void SetColor(const ColorRGBAf& color);
    void SetBrightness(float brightness);
    void SetFadeSpeed(float fadeSpeed);
    void SetIgnoreLayers(uint32_t mask);
    void SetDirectional(bool directional);

    // Sends flare, transform, direction flag, colour, brightness, fade speed, layer bit and
    // ignore layers to the registry.
    void UpdateRegistration();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color;
    float m_Brightness;
    float m_FadeSpeed;
    BitField m_IgnoreLayers;
    bool m_Directional;
    int32_t m_Handle;
};

class FlareLayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)
public:
    FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The camera whose fade list this layer made, remembered so that the list is removed even
    // after the camera component has gone.
    InstanceID m_Camera = kInstanceIDNone;
};

// The camera render's flare step: draws the lens flares when the camera's game object has an
// enabled flare layer.
void RenderLensFlaresForCamera(Camera& camera);
