// The halo component's settings, stored form and entry in the halo manager, and the halo layer.
#include "Runtime/Camera/HalosAndFlares/Halo.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The stored colour: "ColorRGBA" version 2 holding the four bytes as one word, r in the low byte.
struct StoredHaloColor
{
    uint32_t rgba;
    DECLARE_SERIALIZE_NO_PPTR(ColorRGBA)
};

template<class TransferFunction>
void StoredHaloColor::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(rgba, "rgba", 1);
}

// The constructor and Reset share these two defaults, so a new halo and a reset one have the same
// settings.
const ColorRGBA32 kDefaultHaloColor(128, 128, 128, 255);
const float kDefaultHaloSize = 5.0f;
}

IMPLEMENT_OBJECT_CLASS(Halo, {.persistentTypeID = 122})
IMPLEMENT_OBJECT_CLASS(HaloLayer, {.persistentTypeID = 125})

Halo::Halo(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Color(kDefaultHaloColor), m_Size(kDefaultHaloSize), m_Handle(0) {}

Halo::~Halo() = default;

// Only the stored settings go back to their defaults. m_Handle stays, because it ties the halo to
// its manager entry.
void Halo::Reset()
{
    Super::Reset();
    m_Color = kDefaultHaloColor;
    m_Size = kDefaultHaloSize;
}

void Halo::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN stays: the manager never draws a size that is not finite.
    if (m_Size < 0.0f)
        m_Size = 0.0f;
}

void Halo::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A handle of 0 means there is no entry to refresh; AddToManager sends the settings itself
    // when it makes one.
    if ((mode & 1) == 0 && m_Handle != 0)
        RefreshEntry();
}

void Halo::RefreshEntry()
{
    HaloManager* manager = GetHaloManager();
    GameObject* go = GetGameObjectPtr();
    if (manager == nullptr || go == nullptr)
        return;
    // The entry keeps the transform's pointer, not a position, so movement needs no refresh, while
    // a new colour, size or layer does.
    manager->Update(m_Handle, go->QueryComponent<Transform>(), m_Color, go->GetLayerMask(), m_Size);
}

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManager();
    if (manager == nullptr)
        return;
    // The handle must be set before RefreshEntry, since Update finds the entry by it.
    m_Handle = manager->Add();
    RefreshEntry();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* manager = GetHaloManager())
        manager->Remove(m_Handle);
    // Cleared even when the manager is already gone, so that a later AwakeFromLoad does not try to
    // refresh a removed entry.
    m_Handle = 0;
}

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The colour passes through the stored form in both directions: filled before the transfer and
    // copied back after it. When writing, the copy back changes nothing.
    StoredHaloColor color{m_Color.GetUInt32()};
    transfer.Transfer(color, "m_Color");
    m_Color = ColorRGBA32::FromUInt32(color.rgba);
    TRANSFER(m_Size);
}
IMPLEMENT_TRANSFERS(Halo)

template<class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_TRANSFERS(HaloLayer)
