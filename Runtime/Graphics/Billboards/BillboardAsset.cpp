/*
 * Keeps a billboard's size, outline mesh and image rectangles in a reference-counted record, and
 * tells linked users when they must catch up with it. Changes go through Writable() before the
 * record is touched, because render nodes may hold references to the same record. The size setters
 * and AwakeFromLoad notify the users, while the array and material setters stay silent.
 * MainThreadCleanup tells the users, unlinks them and gives up the record, after which the size
 * and array getters must not be called.
 */
#include "Runtime/Graphics/Billboards/BillboardAsset.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(BillboardAsset, {.persistentTypeID = 226})
IMPLEMENT_TRANSFERS(BillboardAsset)

BillboardAsset::BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Data(SharedBillboardData::Create(label))
{
    Reset();
}

BillboardAsset::~BillboardAsset()
{
    // Forgets the list without visiting its nodes: they belong to the users, and telling or
    // unlinking those is the job of MainThreadCleanup.
    m_Users = nullptr;
    // An asset destroyed without its clean-up still drops its record.
    if (m_Data != nullptr)
        m_Data->Release();
}

void BillboardAsset::Reset()
{
    Super::Reset();
    SharedBillboardData& data = Writable();
    data.width = 0.0f;
    data.height = 0.0f;
    data.bottom = 0.0f;
    data.imageTexCoords.clear_dealloc();
    data.vertices.clear_dealloc();
    data.indices.clear_dealloc();
    // The drawable flag is stored, not worked out on demand, so it has to be refreshed after the
    // geometry arrays change.
    data.RefreshDrawable();
}

void BillboardAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Transfer fills the fields without telling anyone, so users linked before the load take over
    // the new bounds here.
    NotifyUsersChanged();
}

void BillboardAsset::MainThreadCleanup()
{
    // The walk reads node->next after the callback returns, so OnBillboardDeleted must not unlink
    // nodes. Unlinking waits for the second loop.
    for (BillboardAssetUserNode* node = m_Users; node != nullptr; node = node->next)
        node->user->OnBillboardDeleted();
    while (m_Users != nullptr)
    {
        BillboardAssetUserNode* node = m_Users;
        // The head moves on before the node's links are cleared, as the next pointer would be lost
        // otherwise.
        m_Users = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node->linked = false;
    }
    if (m_Data != nullptr)
    {
        m_Data->Release();
        // The destructor tests this pointer, so the null keeps the reference from being released
        // twice.
        m_Data = nullptr;
    }
    Super::MainThreadCleanup();
}

void BillboardAsset::NotifyUsersChanged()
{
    for (BillboardAssetUserNode* node = m_Users; node != nullptr; node = node->next)
        node->user->OnBillboardChanged();
}

void BillboardAsset::SetSize(float SharedBillboardData::*field, float value)
{
    // Ordered comparison: a NaN on either side counts as a change.
    if (m_Data->*field == value)
        return;
    // Runs after the equality test, so setting the same value leaves a shared record alone.
    Writable().*field = value;
    NotifyUsersChanged();
}

void BillboardAsset::SetWidth(float width)
{
    SetSize(&SharedBillboardData::width, width);
}

void BillboardAsset::SetHeight(float height)
{
    SetSize(&SharedBillboardData::height, height);
}

void BillboardAsset::SetBottom(float bottom)
{
    SetSize(&SharedBillboardData::bottom, bottom);
}

namespace
{
template<class T>
void CopyInto(dynamic_array<T>& target, const T* source, int32_t count)
{
    // A null source empties the array just as a zero or negative count does.
    const size_t n = source != nullptr && count > 0 ? size_t(count) : 0;
    target.resize_uninitialized(n);
    if (n != 0)
        std::memcpy(target.data(), source, n * sizeof(T));
}
}

void BillboardAsset::SetImageTexCoords(const Vector4f* coords, int32_t count)
{
    CopyInto(Writable().imageTexCoords, coords, count);
}

void BillboardAsset::SetVertices(const Vector2f* vertices, int32_t count)
{
    SharedBillboardData& data = Writable();
    CopyInto(data.vertices, vertices, count);
    data.RefreshDrawable();
}

void BillboardAsset::SetIndices(const uint16_t* indices, int32_t count)
{
    SharedBillboardData& data = Writable();
    CopyInto(data.indices, indices, count);
    data.RefreshDrawable();
}

void BillboardAsset::SetMaterial(MaterialReference material)
{
    // The material sits in the asset and not in the shared record, so no Writable() is needed.
    // Renderers read it through the asset on request.
    if (material != m_Material)
        m_Material = material;
}

AABB BillboardAsset::GetBounds() const
{
    const SharedBillboardData& d = *m_Data;
    // With width 4, height 10 and bottom -1 the centre is (0, 4, 0) and the extent (2, 5, 2), so y
    // runs from -1 to 9. Half the width serves for z too, which leaves room for turning about the
    // vertical axis.
    return AABB(Vector3f(0.0f, d.bottom + 0.5f * d.height, 0.0f), Vector3f(0.5f * d.width, 0.5f * d.height, 0.5f * d.width));
}

void BillboardAsset::AddUser(BillboardAssetUserNode& node)
{
    // The flag belongs to the node and not to one list, so a node still linked to another asset is
    // ignored here as well. Remove it there first.
    if (node.linked)
        return;
    node.linked = true;
    node.next = nullptr;
    node.previous = nullptr;
    if (m_Users == nullptr)
    {
        m_Users = &node;
        return;
    }
    BillboardAssetUserNode* tail = m_Users;
    while (tail->next != nullptr)
        tail = tail->next;
    tail->next = &node;
    node.previous = tail;
}

void BillboardAsset::RemoveUser(BillboardAssetUserNode& node)
{
    // Does not check whose list the node is in; it must be this asset's.
    if (!node.linked)
        return;
    if (m_Users == &node)
        m_Users = node.next;
    if (node.previous != nullptr)
        node.previous->next = node.next;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
    node.linked = false;
}

// Version 1 kept a separate flag for rotated images; now a negative z and w carry it. A flagged
// (0.5, 0.25, 0.25, 0.5) becomes (0.5, 0.25, -0.25, -0.5). Call it straight after imageTexCoords
// is read, since it changes those values and reads the next field.
template<class TransferFunction>
void BillboardAsset::ConvertRotatedImages(TransferFunction& transfer)
{
    dynamic_array<uint8_t> rotated(kMemTempAlloc);
    transfer.Transfer(rotated, "rotated", kAlignBytesFlag);
    dynamic_array<Vector4f>& coords = m_Data->imageTexCoords;
    // The arrays may differ in length; flags without a rectangle are dropped and rectangles
    // without a flag stay as read.
    const size_t n = std::min(rotated.size(), coords.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (rotated[i] != 0)
        {
            coords[i].z = -coords[i].z;
            coords[i].w = -coords[i].w;
        }
    }
}

template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsReading)
        Writable();
    SharedBillboardData& data = *m_Data;
    transfer.Transfer(data.width, "width");
    transfer.Transfer(data.bottom, "bottom");
    transfer.Transfer(data.height, "height");
    transfer.Transfer(data.imageTexCoords, "imageTexCoords", kAlignBytesFlag);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            ConvertRotatedImages(transfer);
    }
    transfer.Transfer(data.vertices, "vertices", kAlignBytesFlag);
    transfer.Transfer(data.indices, "indices", kAlignBytesFlag);
    transfer.Align();
    transfer.Transfer(m_Material, "material");
    // The flag is not part of the transferred data, so it is derived again from the arrays just
    // read.
    if constexpr (TransferFunction::kIsReading)
        data.RefreshDrawable();
}
