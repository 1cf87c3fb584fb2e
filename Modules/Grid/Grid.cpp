/*
 * Holds a grid's four layout settings, announces changes to them down the hierarchy and converts
 * between cells, local space and world space. The setters, SetEnabled, RemoveFromManager and some
 * load modes meet in NotifyDimensionsChanged, which messages the grid's own object first and then
 * lets NotifyChildren walk the descendants. The conversions pack the settings into one record for
 * the free functions, and the world variants add the transform step. Values read by Transfer stay
 * raw until CheckConsistency has run.
 */
#include "Modules/Grid/Grid.h"

#include <cmath>
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Grid, {.persistentTypeID = 156049354})

namespace
{
const TransferMetaFlags kGridFieldFlags = 0x800000;
const TransferMetaFlags kVectorNodeFlag = 0x200000;

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Children governed by an enabled grid of their own are that grid's to tell.
void NotifyChildren(Transform& parent)
{
    for (size_t i = 0; i < parent.GetChildrenCount(); ++i)
    {
        Transform& child = parent.GetChild(i);
        GameObject* go = child.GetGameObjectPtr();
        if (go == nullptr)
            continue;
        // The skip prunes the whole branch: neither the object holding an enabled grid nor
        // anything below it is visited. A disabled grid does not stop the walk, so its object and
        // children still hear the grid above.
        Grid* grid = go->QueryComponent<Grid>();
        if (grid != nullptr && grid->GetEnabled())
            continue;
        MessageData data;
        go->SendMessageAny(kOnGridDimensionsChanged, data);
        NotifyChildren(child);
    }
}
} // namespace

template<class TransferFunction>
void Grid::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these four calls is the order of the stored values: three floats of size, three
    // of gap, then the two integers.
    transfer.Transfer(m_CellSize, "m_CellSize", kGridFieldFlags | kVectorNodeFlag);
    transfer.Transfer(m_CellGap, "m_CellGap", kGridFieldFlags | kVectorNodeFlag);
    transfer.Transfer(m_CellLayout, "m_CellLayout", kGridFieldFlags | kHideInEditorMask);
    transfer.Transfer(m_CellSwizzle, "m_CellSwizzle", kGridFieldFlags);
}
IMPLEMENT_TRANSFERS(Grid)

void Grid::Reset()
{
    Super::Reset();
    m_CellSize = Vector3f(1, 1, 1);
    m_CellGap = Vector3f(0, 0, 0);
    m_CellLayout = kCellLayoutRectangle;
    m_CellSwizzle = kCellSwizzleXYZ;
}

void Grid::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad component replaces the whole vector: (2, NaN, 2) becomes (1, 1, 1), not (2, 1, 2).
    if (!IsFinite(m_CellSize))
        m_CellSize = Vector3f(1, 1, 1);
    if (!IsFinite(m_CellGap))
        m_CellGap = Vector3f(0, 0, 0);
    m_CellLayout = kCellLayoutRectangle;
    // The unsigned compare catches negative values as well: -1 turns into 4294967295, which is
    // above 5, and falls back to XYZ.
    if (uint32_t(m_CellSwizzle) > uint32_t(kCellSwizzleZYX))
        m_CellSwizzle = kCellSwizzleXYZ;
}

void Grid::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // After a scene load grids wake before tilemaps, and each tilemap finds its grid itself.
    if (mode == kDefaultAwakeFromLoad || (mode & 0x4) != 0 || (mode & 0x10) != 0)
        NotifyDimensionsChanged();
}

void Grid::SetEnabled(bool enabled)
{
    Super::SetEnabled(enabled);
    // Announced after the base call, so that listeners reading the grid's state find the new one.
    NotifyDimensionsChanged();
}

void Grid::RemoveFromManager() { NotifyDimensionsChanged(); }

void Grid::SetCellSize(const Vector3f& size)
{
    // Returning before the store keeps the old size and sends nothing. An accepted size is not
    // compared with the old one, so setting the same value again still announces.
    if (!IsFinite(size))
        return;
    m_CellSize = size;
    NotifyDimensionsChanged();
}

void Grid::SetCellGap(const Vector3f& gap)
{
    if (!IsFinite(gap))
        return;
    m_CellGap = gap;
    NotifyDimensionsChanged();
}

void Grid::SetCellLayout(int32_t layout)
{
    // Changes what GetCellLayout answers but no conversion result, since the formulas use the
    // rectangle layout whatever this number is.
    m_CellLayout = layout;
    NotifyDimensionsChanged();
}

void Grid::SetCellSwizzle(int32_t swizzle)
{
    m_CellSwizzle = swizzle;
    NotifyDimensionsChanged();
}

void Grid::NotifyDimensionsChanged()
{
    // Does not ask whether the grid is enabled: one that was just switched off must still reach
    // the objects it governed.
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    MessageData data;
    go->SendMessageAny(kOnGridDimensionsChanged, data);
    if (Transform* transform = go->QueryComponent<Transform>())
        NotifyChildren(*transform);
}

Transform* Grid::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// Every conversion reads the layout through the getters, so a class derived later that answers
// them differently converts with its own values.
GridLayoutData Grid::GetLayoutData() const
{
    return GridLayoutData{GetCellSize(), GetCellGap(), GetCellLayout(), GetCellSwizzle()};
}

// The leading :: is needed, because inside the class the plain name finds the members, which take
// no layout record.
Vector3f Grid::CellToLocal(const Vector3Int& cell) const { return ::CellToLocal(GetLayoutData(), cell); }
Vector3Int Grid::LocalToCell(const Vector3f& local) const { return ::LocalToCell(GetLayoutData(), local); }
Vector3f Grid::CellToLocalInterpolated(const Vector3f& cell) const { return ::CellToLocalInterpolated(GetLayoutData(), cell); }
Vector3f Grid::LocalToCellInterpolated(const Vector3f& local) const { return ::LocalToCellInterpolated(GetLayoutData(), local); }
// The swizzle and pitch are applied before the transform, and WorldToCell undoes them in the
// opposite order.
Vector3f Grid::CellToWorld(const Vector3Int& cell) const { return LocalToWorld(CellToLocal(cell)); }
Vector3Int Grid::WorldToCell(const Vector3f& world) const { return LocalToCell(WorldToLocal(world)); }

Vector3f Grid::LocalToWorld(const Vector3f& local) const
{
    // With no transform to ask, local and world space are taken as the same.
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->TransformPoint(local) : local;
}

Vector3f Grid::WorldToLocal(const Vector3f& world) const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->InverseTransformPoint(world) : world;
}

AABB Grid::GetBoundsLocal(const Vector3Int& cell) const { return ::GetBoundsLocal(GetLayoutData(), cell); }
AABB Grid::GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const { return ::GetBoundsLocal(GetLayoutData(), origin, size); }
int32_t Grid::GetLayoutCellVertexCount() const { return ::GetLayoutCellVertexCount(GetLayoutData()); }
const Vector4f* Grid::GetLayoutCellVertices() const { return ::GetLayoutCellVertices(GetLayoutData()); }
Vector3f Grid::GetLayoutCellCenter() const { return ::GetLayoutCellCenter(GetLayoutData()); }
