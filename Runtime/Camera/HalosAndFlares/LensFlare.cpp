// The lens-flare source component and the flare layer of cameras, with their registrations.
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Layers 1 and 2 (transparent effects and raycast-ignoring objects) never hide a flare.
const uint32_t kDefaultFlareIgnoreLayers = 6;
const float kDefaultFlareFadeSpeed = 3.0f;
}

IMPLEMENT_OBJECT_CLASS(LensFlare, {.persistentTypeID = 123})
IMPLEMENT_OBJECT_CLASS(FlareLayer, {.persistentTypeID = 124})

LensFlare::LensFlare(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Color(1, 1, 1, 0), m_Brightness(1.0f), m_FadeSpeed(kDefaultFlareFadeSpeed), m_IgnoreLayers(kDefaultFlareIgnoreLayers),
      m_Directional(false), m_Handle(-1)
{
}

LensFlare::~LensFlare() = default;

// Touches neither the flare nor the handle and sends nothing to the registry itself, so a
// registered source's entry keeps its former values until the next UpdateRegistration.
void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1, 1, 1, 0);
    m_Brightness = 1.0f;
    m_FadeSpeed = kDefaultFlareFadeSpeed;
    m_IgnoreLayers.m_Bits = kDefaultFlareIgnoreLayers;
    m_Directional = false;
}

void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & 1) == 0 && m_Handle != -1)
        UpdateRegistration();
}

// Sends the whole state each time, so setters need not say what changed. Without a handle the
// values are only stored; AddToManager sends them later.
void LensFlare::UpdateRegistration()
{
    GameObject* go = GetGameObjectPtr();
    if (m_Handle == -1 || go == nullptr)
        return;
    // GetUnlessClosed makes the registry at first use but answers null once it is closed, so a
    // late setter cannot bring it back.
    FlareManager* manager = FlareManager::GetUnlessClosed();
    if (manager == nullptr)
        return;
    // The modulo keeps the shift below 32, since a wider shift is undefined; layer 5 gives the bit
    // 32.
    manager->UpdateFlare(m_Handle, m_Flare.Get(), go->QueryComponent<Transform>(), m_Directional, m_Color, m_Brightness, m_FadeSpeed,
                                    1u << (go->GetLayer() % 32), m_IgnoreLayers.m_Bits);
}

void LensFlare::SetFlare(InstanceID flare)
{
    m_Flare.SetInstanceID(flare);
    UpdateRegistration();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    UpdateRegistration();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    UpdateRegistration();
}

void LensFlare::SetFadeSpeed(float fadeSpeed)
{
    m_FadeSpeed = fadeSpeed;
    UpdateRegistration();
}

void LensFlare::SetIgnoreLayers(uint32_t mask)
{
    m_IgnoreLayers.m_Bits = mask;
    UpdateRegistration();
}

void LensFlare::SetDirectional(bool directional)
{
    m_Directional = directional;
    UpdateRegistration();
}

// The handle has to be stored before UpdateRegistration, which returns at once on -1. With the
// registry closed the handle stays -1 and later setters only store their values.
void LensFlare::AddToManager()
{
    FlareManager* manager = FlareManager::GetUnlessClosed();
    m_Handle = manager != nullptr ? manager->AddFlare() : -1;
    UpdateRegistration();
}

void LensFlare::RemoveFromManager()
{
    // After the registry's shutdown there is nothing to leave.
    FlareManager* manager = FlareManager::GetIfExists();
    if (m_Handle != -1 && manager != nullptr)
        manager->RemoveFlare(m_Handle);
    // Cleared even when no manager is left, so that later setters don't update an entry this
    // source no longer owns.
    m_Handle = -1;
}

// The handle is left out: it belongs to the running registry and means nothing in saved data.
template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Flare);
    TRANSFER_WITH_FLAGS(m_Color, 0x200000);
    TRANSFER(m_Brightness);
    TRANSFER(m_FadeSpeed);
    TRANSFER(m_IgnoreLayers);
    TRANSFER(m_Directional);
}
IMPLEMENT_TRANSFERS(LensFlare)

void FlareLayer::AddToManager()
{
    GameObject* go = GetGameObjectPtr();
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return;
    FlareManager* manager = FlareManager::GetUnlessClosed();
    if (manager == nullptr)
        return;
    // Stored only once a manager is there; after an early return the id stays none and
    // RemoveFromManager has nothing to remove.
    m_Camera = camera->GetInstanceID();
    manager->AddCamera(m_Camera);
}

void FlareLayer::RemoveFromManager()
{
    FlareManager* manager = FlareManager::GetIfExists();
    if (m_Camera != kInstanceIDNone && manager != nullptr)
        manager->RemoveCamera(m_Camera);
    m_Camera = kInstanceIDNone;
}

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_TRANSFERS(FlareLayer)

void RenderLensFlaresForCamera(Camera& camera)
{
    GameObject* go = camera.GetGameObjectPtr();
    FlareLayer* layer = go != nullptr ? go->QueryComponent<FlareLayer>() : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
        return;
    // Looked up after the layer check, so a camera without an enabled flare layer doesn't cause
    // the registry to be made.
    FlareManager* manager = FlareManager::GetUnlessClosed();
    if (manager == nullptr)
        return;
    manager->RenderFlares(camera.GetWorldToCameraMatrix());
}
