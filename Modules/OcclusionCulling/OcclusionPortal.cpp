/*
 * Tracks active portals in an intrusive doubly linked list and forwards their open state to the
 * renderer scene. Waking links a portal and pushes its state, while deactivation reports it open
 * and unlinks it. An m_PortalIndex of -1 means the portal is unbound, so changes are only stored
 * until a later push finds an index. OcclusionArea takes no part in this: here it only resets and
 * serialises a box and a flag.
 */
#include "Modules/OcclusionCulling/OcclusionPortal.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(OcclusionPortal, {.persistentTypeID = 41})
IMPLEMENT_OBJECT_CLASS(OcclusionArea, {.persistentTypeID = 192})

OcclusionPortal* OcclusionPortal::s_First = nullptr;

namespace
{
void ApplyPortalState(int32_t index, bool open)
{
    // Without a renderer scene the change is dropped here; the portal's own m_Open still holds the
    // setting.
    if (RendererScene* scene = GetRendererScenePtr())
        scene->SetPortalOpen(index, open);
}
} // namespace

OcclusionPortal::OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Size(1.0f, 1.0f, 1.0f) {}

OcclusionPortal::~OcclusionPortal()
{
    // The renderer scene walks the active list when it drops its binding: a portal destroyed
    // without being deactivated first must not stay in it.
    Unlink();
}

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The flag is one byte, so it is padded to keep the vectors after it aligned in the stored
    // data.
    transfer.Transfer(m_Open, "m_Open", kAlignBytesFlag);
    TRANSFER(m_Center);
    TRANSFER(m_Size);
}
IMPLEMENT_TRANSFERS(OcclusionPortal)

void OcclusionPortal::Link()
{
    m_Previous = nullptr;
    m_Next = s_First;
    if (s_First != nullptr)
        s_First->m_Previous = this;
    s_First = this;
}

void OcclusionPortal::Unlink()
{
    // Makes a repeated call harmless, as when destruction follows Deactivate. Without it, a portal
    // already unlinked has null links, would be taken for the head and would set s_First to null,
    // losing the rest of the list.
    if (!IsInActiveList())
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        s_First = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
}

void OcclusionPortal::UnbindAll()
{
    for (OcclusionPortal* portal = s_First; portal != nullptr; portal = portal->m_Next)
        portal->m_PortalIndex = -1;
}

bool OcclusionPortal::GetEffectiveOpen() const
{
    GameObject* go = GetGameObjectPtr();
    // A closed portal (m_Open false) on an inactive or absent game object therefore still counts
    // as open.
    if (go == nullptr || !go->IsActive())
        return true;
    return m_Open;
}

void OcclusionPortal::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    // Waking can happen while already linked. Linking the head again would make its m_Next point
    // to itself, and UnbindAll would never finish.
    if (!IsInActiveList() && go != nullptr && go->IsActive())
        Link();
    if (m_PortalIndex != -1)
        ApplyPortalState(m_PortalIndex, GetEffectiveOpen());
}

void OcclusionPortal::Deactivate(DeactivateOperation operation)
{
    // m_Open is left as it was, so the next wake can restore a closed state.
    Super::Deactivate(operation);
    // An inactive portal never blocks visibility.
    if (m_PortalIndex != -1)
        ApplyPortalState(m_PortalIndex, true);
    Unlink();
}

void OcclusionPortal::SetOpen(bool open)
{
    // Stored before the push because GetEffectiveOpen reads it.
    m_Open = open;
    if (m_PortalIndex != -1)
        ApplyPortalState(m_PortalIndex, GetEffectiveOpen());
}

OcclusionArea::OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Size(1.0f, 1.0f, 1.0f) {}

void OcclusionArea::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_IsViewVolume = true;
}

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Size comes before centre here, the reverse of OcclusionPortal; the order is part of the
    // stored layout.
    TRANSFER(m_Size);
    TRANSFER(m_Center);
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume", kAlignBytesFlag);
}
IMPLEMENT_TRANSFERS(OcclusionArea)
