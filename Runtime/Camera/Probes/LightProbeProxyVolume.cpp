// The light probe proxy volume component: its settings and stored form, and the per-frame bounds
// and grid resolution.
#include "Runtime/Camera/Probes/LightProbeProxyVolume.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

// Turns a volume's settings and the renderers below its transform into a box and a grid size.
// UpdateBounds runs first and stores the volume-space and world boxes; UpdateResolution reads the
// volume-space box, and GetProbeGridBounds needs both results. Changes meet in the dirty flag: a
// setter raises it on a new value, and the two updates raise it in automatic refresh when their
// result differs from the last one. Setters can leave settings out of range, so CheckConsistency
// clamps the stored values and UpdateResolution clamps again on use. An all-infinite box size
// stands for a custom box not yet set.
IMPLEMENT_OBJECT_CLASS(LightProbeProxyVolume, {.persistentTypeID = 259})

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
const float kMinimumDensity = 0.01f;
const float kMaximumDensity = 1.0f;
const float kMinimumExtentSquared = 1.1920929e-7f;
const uint8_t kLightProbeUsageProxyVolume = 2;

struct MinMaxBox
{
    Vector3f lo{kInfinity, kInfinity, kInfinity};
    Vector3f hi{-kInfinity, -kInfinity, -kInfinity};

    void Add(const Vector3f& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            // The argument order matters for NaN: the comparison is false and the first argument,
            // the value held so far, is returned, so a NaN coordinate does not spoil the box.
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    bool IsEmpty() const
    {
        return (lo.x == kInfinity && lo.y == kInfinity && lo.z == kInfinity) || (hi.x == -kInfinity && hi.y == -kInfinity && hi.z == -kInfinity);
    }
    // With lo 1 and hi 5 an axis gets centre 3 and extent 2, a half size. At least one point must
    // have been added, as the starting infinities add up to NaN.
    AABB ToAABB() const { return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f); }
};

// The renderers lit from a proxy volume: active, with light-probe usage 2; enabled or not.
bool QualifiesForVolume(const Component& component)
{
    if (!component.Is<Renderer>())
        return false;
    const Renderer& renderer = static_cast<const Renderer&>(component);
    GameObject* go = renderer.GetGameObjectPtr();
    return go != nullptr && go->IsActive() && renderer.GetLightProbeUsage() == kLightProbeUsageProxyVolume;
}

// Depth first from the volume's transform, children in order, skipping inactive subtrees.
template<class Visit, class AfterChildren>
void WalkRenderers(Transform& transform, const Visit& visit, const AfterChildren& afterChildren)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component& component = go->GetComponentAtIndex(i);
        if (QualifiesForVolume(component))
            visit(static_cast<Renderer&>(component));
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        WalkRenderers(transform.GetChild(i), visit, afterChildren);
    afterChildren(transform);
}

bool HasExtent(const AABB& box)
{
    // The squared length of the extent is compared, so a flat box such as (1, 0, 1) passes while
    // an extent shorter than about 0.00035 does not. NaN fails too.
    return SqrMagnitude(box.m_Extent) > kMinimumExtentSquared;
}

AABB AutomaticWorldBox(Transform& root)
{
    MinMaxBox box;
    WalkRenderers(
        root,
        [&box](Renderer& renderer) {
            const AABB bounds = renderer.GetWorldBounds();
            if (!HasExtent(bounds))
                return;
            box.Add(bounds.m_Center - bounds.m_Extent);
            box.Add(bounds.m_Center + bounds.m_Extent);
        },
        [&box](Transform& transform) {
            // The first transform to finish while nothing has been gathered adds a unit cube
            // around its position. Without any renderers that is the first active leaf reached,
            // not the root, and the box then counts as filled for the rest of the walk.
            if (!box.IsEmpty())
                return;
            const Vector3f p = transform.GetPosition();
            box.Add(p - Vector3f(0.5f, 0.5f, 0.5f));
            box.Add(p + Vector3f(0.5f, 0.5f, 0.5f));
        });
    return box.ToAABB();
}

AABB AutomaticLocalBox(Transform& root)
{
    const Matrix4x4f worldToLocal = root.GetWorldToLocalMatrix();
    MinMaxBox box;
    WalkRenderers(
        root,
        [&box, &worldToLocal](Renderer& renderer) {
            const AABB local = renderer.GetLocalBounds();
            if (!HasExtent(local))
                return;
            Matrix4x4f toVolume = worldToLocal;
            toVolume *= renderer.GetTransformInfo().worldMatrix;
            // All eight corners are needed: after a rotation any of them can be the outermost on
            // an axis.
            Vector3f corners[8];
            local.GetCorners(corners);
            for (const Vector3f& corner : corners)
                box.Add(toVolume.MultiplyPoint3(corner));
        },
        [&box](Transform&) {
            if (!box.IsEmpty())
                return;
            // The fallback cube lies around the volume's own origin, whichever transform triggers
            // it, since this box is in the volume's local space.
            box.Add(Vector3f(-0.5f, -0.5f, -0.5f));
            box.Add(Vector3f(0.5f, 0.5f, 0.5f));
        });
    return box.ToAABB();
}

AABB TransformBox(const AABB& box, const Matrix4x4f& matrix)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    MinMaxBox out;
    for (const Vector3f& corner : corners)
        out.Add(matrix.MultiplyPoint3(corner));
    return out.ToAABB();
}

bool SameBox(const AABB& a, const AABB& b)
{
    return a.m_Center.x == b.m_Center.x && a.m_Center.y == b.m_Center.y && a.m_Center.z == b.m_Center.z && a.m_Extent.x == b.m_Extent.x &&
           a.m_Extent.y == b.m_Extent.y && a.m_Extent.z == b.m_Extent.z;
}

uint32_t ClampCustomResolution(uint32_t value)
{
    return value == 0 ? 1 : std::min(value, kProxyVolumeMaxResolution);
}

Matrix4x4f Translation(const Vector3f& t)
{
    Matrix4x4f m;
    m.SetTranslate(t);
    return m;
}
}

uint32_t ProxyVolumeAxisResolution(float size, float density)
{
    // Clamped while still a float: converting NaN or a value beyond int range is undefined.
    float rounded = size * density + 0.5f;
    if (std::isnan(rounded))
        return 1;
    rounded = std::clamp(rounded, 0.0f, float(kProxyVolumeMaxResolution));
    const uint32_t n = uint32_t(rounded);
    // The shifts fill the bits below the highest one, so p becomes the smallest power of two not
    // below n: n = 5 gives 4, then 7, then 8. For n = 0 the subtraction wraps to all ones and the
    // final addition brings p back to 0, which is well defined for unsigned values.
    uint32_t p = n - 1;
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    p += 1;
    // p / 2 is the power of two below. For n = 5 the distances are 1 and 3, giving 4; for n = 6
    // both are 2 and the larger, 8, wins. A size of 10 at density 0.25 gives n = 3 and so 4.
    uint32_t axis = (n - p / 2) < (p - n) ? p / 2 : p;
    if (axis == 0)
        axis = 1;
    return std::min(axis, kProxyVolumeMaxResolution);
}

LightProbeProxyVolume::LightProbeProxyVolume(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_BoundingBoxMode(kProxyVolumeAutomaticLocal), m_ResolutionX(2), m_ResolutionY(2), m_ResolutionZ(2),
      m_ResolutionProbesPerUnit(0.25f), m_BoundingBoxSize(kInfinity, kInfinity, kInfinity), m_BoundingBoxOrigin(0.0f, 0.0f, 0.0f),
      m_ResolutionMode(kProxyVolumeAutomaticResolution), m_ProbePositionMode(kProxyVolumeCellCorner), m_RefreshMode(kProxyVolumeRefreshAutomatic),
      m_BoundsLocal(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_BoundsGlobal(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
{
}

LightProbeProxyVolume::~LightProbeProxyVolume() = default;

// Restores the stored settings to the constructor's defaults. The grid in use, the boxes, the
// textures and the manager index are left alone, and the dirty flag is raised.
void LightProbeProxyVolume::Reset()
{
    Super::Reset();
    m_BoundingBoxMode = kProxyVolumeAutomaticLocal;
    m_ResolutionMode = kProxyVolumeAutomaticResolution;
    m_RefreshMode = kProxyVolumeRefreshAutomatic;
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 2;
    m_ResolutionProbesPerUnit = 0.25f;
    m_BoundingBoxSize = Vector3f(kInfinity, kInfinity, kInfinity);
    m_BoundingBoxOrigin = Vector3f(0.0f, 0.0f, 0.0f);
    m_ProbePositionMode = kProxyVolumeCellCorner;
    m_Dirty = true;
}

void LightProbeProxyVolume::CheckConsistency()
{
    Super::CheckConsistency();
    m_ResolutionX = ClampCustomResolution(m_ResolutionX);
    m_ResolutionY = ClampCustomResolution(m_ResolutionY);
    m_ResolutionZ = ClampCustomResolution(m_ResolutionZ);
    // A NaN would pass through the clamp unchanged.
    m_ResolutionProbesPerUnit = std::isnan(m_ResolutionProbesPerUnit) ? kMinimumDensity : std::clamp(m_ResolutionProbesPerUnit, kMinimumDensity, kMaximumDensity);
    // There may be no game object yet when this runs; the size then stays infinite and
    // UpdateBounds tries again.
    EnsureCustomBounds();
}

void LightProbeProxyVolume::MainThreadCleanup()
{
    DestroyTextures();
    Super::MainThreadCleanup();
}

void LightProbeProxyVolume::DestroyTextures()
{
    for (InstanceID& id : m_Textures)
    {
        PPtr<Texture3D> texture;
        texture.SetInstanceID(id);
        if (Texture3D* object = id != kInstanceIDNone ? texture.Get() : nullptr)
            DestroySingleObject(object);
        id = kInstanceIDNone;
    }
}

void LightProbeProxyVolume::AddToManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr())
        manager->AddVolume(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr())
        manager->RemoveVolume(*this);
    // Cleared after RemoveVolume, so the index is still in place during that call; it is also
    // cleared when there is no manager.
    m_ManagerIndex = -1;
}

Transform* LightProbeProxyVolume::GetTransform() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

Texture3D* LightProbeProxyVolume::GetCurrentTexture() const
{
    const InstanceID id = m_Textures[m_CurrentTexture];
    PPtr<Texture3D> texture;
    texture.SetInstanceID(id);
    return id != kInstanceIDNone ? texture.Get() : nullptr;
}

// ---- bounds and resolution ----------------------------------------------------------------------

void LightProbeProxyVolume::EnsureCustomBounds()
{
    // Needs all three sides at infinity; a size with one finite side counts as set and is kept.
    if (m_BoundingBoxMode == kProxyVolumeCustomBox && m_BoundingBoxSize.x == kInfinity && m_BoundingBoxSize.y == kInfinity && m_BoundingBoxSize.z == kInfinity)
        InitCustomBoundsFromRenderers();
}

void LightProbeProxyVolume::InitCustomBoundsFromRenderers()
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    const AABB box = AutomaticLocalBox(*transform);
    m_BoundingBoxOrigin = box.m_Center;
    m_BoundingBoxSize = box.m_Extent * 2.0f;
}

bool LightProbeProxyVolume::GetVolumeToWorldMatrix(Matrix4x4f& out) const
{
    Transform* transform = GetTransform();
    if ((m_BoundingBoxMode != kProxyVolumeAutomaticLocal && m_BoundingBoxMode != kProxyVolumeCustomBox) || transform == nullptr)
    {
        out.SetIdentity();
        return false;
    }
    out = transform->GetLocalToWorldMatrix();
    if (m_BoundingBoxMode == kProxyVolumeCustomBox)
        out.Translate(m_BoundingBoxOrigin);
    return true;
}

Matrix4x4f LightProbeProxyVolume::GetWorldToVolumeMatrix() const
{
    Transform* transform = GetTransform();
    Matrix4x4f worldToLocal;
    if (transform != nullptr)
        worldToLocal = transform->GetWorldToLocalMatrix();
    else
        worldToLocal.SetIdentity();
    if (m_BoundingBoxMode != kProxyVolumeCustomBox)
        return worldToLocal;
    // The inverse of GetVolumeToWorldMatrix in custom mode: world to local first, then the origin
    // is taken off, so that the box centre lands on zero.
    Matrix4x4f result = Translation(-m_BoundingBoxOrigin);
    result *= worldToLocal;
    return result;
}

void LightProbeProxyVolume::UpdateBounds()
{
    // Has to come first: in custom mode an unset, infinite size would otherwise go straight into
    // the box.
    EnsureCustomBounds();
    Transform* transform = GetTransform();
    AABB local(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (transform != nullptr)
    {
        // The custom box is centred on zero because its origin is in the volume-to-world matrix;
        // adding it here too would count it twice. A size of (10, 8, 3) gives extents (5, 4, 1.5).
        // An unknown mode leaves the zero box.
        if (m_BoundingBoxMode == kProxyVolumeAutomaticWorld)
            local = AutomaticWorldBox(*transform);
        else if (m_BoundingBoxMode == kProxyVolumeCustomBox)
            local = AABB(Vector3f(0, 0, 0), m_BoundingBoxSize * 0.5f);
        else if (m_BoundingBoxMode == kProxyVolumeAutomaticLocal)
            local = AutomaticLocalBox(*transform);
    }
    m_BoundsLocal = local;
    Matrix4x4f volumeToWorld;
    (void)GetVolumeToWorldMatrix(volumeToWorld);
    const AABB world = TransformBox(m_BoundsLocal, volumeToWorld);
    if (m_RefreshMode == kProxyVolumeRefreshAutomatic && !SameBox(world, m_BoundsGlobal))
        m_Dirty = true;
    m_BoundsGlobal = world;
}

void LightProbeProxyVolume::UpdateResolution()
{
    Vector3f size = m_BoundsLocal.m_Extent * 2.0f;
    Transform* transform = GetTransform();
    if ((m_BoundingBoxMode == kProxyVolumeAutomaticLocal || m_BoundingBoxMode == kProxyVolumeCustomBox) && transform != nullptr)
    {
        // The box is in local space, so the transform's own scale is applied to its sides before
        // the density; fabs handles mirrored scales. A side of 8 at scale -2 counts as 16, and at
        // density 0.25 gives 4 probes.
        const Vector3f scale = transform->GetLocalScale();
        for (int i = 0; i < 3; ++i)
            size[i] = std::fabs(size[i] * scale[i]);
    }
    uint32_t resolution[3];
    if (m_ResolutionMode != kProxyVolumeAutomaticResolution)
    {
        // The setters store values unclamped, so a zero can reach this point and becomes 1; the
        // upper limit comes in the loop below, where 100 becomes 32.
        resolution[0] = m_ResolutionX == 0 ? 1 : m_ResolutionX;
        resolution[1] = m_ResolutionY == 0 ? 1 : m_ResolutionY;
        resolution[2] = m_ResolutionZ == 0 ? 1 : m_ResolutionZ;
    }
    else
    {
        const float density = std::clamp(m_ResolutionProbesPerUnit, kMinimumDensity, kMaximumDensity);
        for (int i = 0; i < 3; ++i)
            resolution[i] = ProxyVolumeAxisResolution(size[i], density);
    }
    bool changed = false;
    for (int i = 0; i < 3; ++i)
    {
        resolution[i] = std::min(resolution[i], kProxyVolumeMaxResolution);
        changed = changed || resolution[i] != m_Resolution[i];
        m_Resolution[i] = resolution[i];
    }
    if (m_RefreshMode == kProxyVolumeRefreshAutomatic && changed)
        m_Dirty = true;
}

AABB LightProbeProxyVolume::GetProbeGridBounds() const
{
    AABB box = m_BoundsLocal;
    if (m_ProbePositionMode != kProxyVolumeCellCorner)
        return box;
    for (int i = 0; i < 3; ++i)
    {
        const float res = float(m_Resolution[i]);
        // Probes sit at cell centres, half a cell inside the box, so the box grows by n / (n - 1).
        // With 4 probes and extent 3 the extent becomes 4, cells are 2 wide and the centres fall
        // at -3, -1, 1 and 3, reaching the old faces. One probe has no spacing to stretch and
        // keeps the box.
        box.m_Extent[i] *= m_Resolution[i] > 1 ? res / (res - 1.0f) : res;
    }
    return box;
}

void LightProbeProxyVolume::GetResolution(uint32_t& x, uint32_t& y, uint32_t& z) const
{
    x = m_Resolution[0];
    y = m_Resolution[1];
    z = m_Resolution[2];
}

void LightProbeProxyVolume::FindRendererTetrahedronHint(int32_t& hint) const
{
    Transform* transform = GetTransform();
    if (hint != -1 || transform == nullptr)
        return;
    WalkRenderers(
        *transform,
        [&hint](Renderer& renderer) {
            // The walk has no early stop, so this test keeps the first index found; a renderer
            // whose index is -1 leaves the search open for the next.
            if (hint == -1)
                hint = renderer.GetRendererData().lightProbeIndex;
        },
        [](Transform&) {});
}

// ---- setters --------------------------------------------------------------------------------------

namespace
{
template<class T>
bool StoreIfDifferent(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool StoreIfDifferent(Vector3f& field, const Vector3f& value)
{
    if (field.x == value.x && field.y == value.y && field.z == value.z)
        return false;
    field = value;
    return true;
}
}

// Dirties the volume whatever the refresh mode, unlike the two updates. Values go in unclamped,
// and in custom mode an all-infinite size is taken as unset at the next UpdateBounds.
#define PROXY_VOLUME_SETTER(Name, Type, field) \
    void LightProbeProxyVolume::Name(Type value) \
    { \
        if (StoreIfDifferent(field, value)) \
            m_Dirty = true; \
    }
PROXY_VOLUME_SETTER(SetBoundingBoxMode, int32_t, m_BoundingBoxMode)
PROXY_VOLUME_SETTER(SetResolutionMode, int32_t, m_ResolutionMode)
PROXY_VOLUME_SETTER(SetRefreshMode, int32_t, m_RefreshMode)
PROXY_VOLUME_SETTER(SetProbePositionMode, int32_t, m_ProbePositionMode)
PROXY_VOLUME_SETTER(SetResolutionX, uint32_t, m_ResolutionX)
PROXY_VOLUME_SETTER(SetResolutionY, uint32_t, m_ResolutionY)
PROXY_VOLUME_SETTER(SetResolutionZ, uint32_t, m_ResolutionZ)
PROXY_VOLUME_SETTER(SetProbeDensity, float, m_ResolutionProbesPerUnit)
PROXY_VOLUME_SETTER(SetBoundingBoxSize, const Vector3f&, m_BoundingBoxSize)
PROXY_VOLUME_SETTER(SetBoundingBoxOrigin, const Vector3f&, m_BoundingBoxOrigin)
#undef PROXY_VOLUME_SETTER

// ---- stored form ----------------------------------------------------------------------------------

template<class TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Settings alone are stored. The boxes and the grid are derived again, and values read here
    // can be out of range until CheckConsistency runs.
    TRANSFER(m_BoundingBoxMode);
    TRANSFER(m_ResolutionX);
    TRANSFER(m_ResolutionY);
    TRANSFER(m_ResolutionZ);
    TRANSFER(m_ResolutionProbesPerUnit);
    TRANSFER(m_BoundingBoxSize);
    TRANSFER(m_BoundingBoxOrigin);
    TRANSFER(m_ResolutionMode);
    TRANSFER(m_ProbePositionMode);
    TRANSFER(m_RefreshMode);
}
IMPLEMENT_TRANSFERS(LightProbeProxyVolume)
