#pragma once
// A light probe proxy volume: a box around the renderers of its hierarchy (or one the game sets)
// with a regular grid of probe positions in it. Its manager samples the scene's light probes at
// every grid point into a 3D texture that renderers with light-probe usage 2 are lit from per
// pixel instead of from one interpolated probe.
//
// Main thread only; the manager brings bounds, resolution and textures up to date once per frame.
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"

class Texture3D;
class Transform;

enum ProxyVolumeBoundingBoxMode : int32_t
{
    kProxyVolumeAutomaticLocal = 0,
    kProxyVolumeAutomaticWorld = 1,
    kProxyVolumeCustomBox = 2,
};

enum ProxyVolumeResolutionMode : int32_t
{
    kProxyVolumeAutomaticResolution = 0,
    // Any other value too.
    kProxyVolumeCustomResolution = 1,
};

enum ProxyVolumeRefreshMode : int32_t
{
    kProxyVolumeRefreshAutomatic = 0,
    kProxyVolumeRefreshEveryFrame = 1,
    kProxyVolumeRefreshViaScripting = 2,
};

enum ProxyVolumeProbePositionMode : int32_t
{
    // The outermost probes lie on the box faces.
    kProxyVolumeCellCorner = 0,
    kProxyVolumeCellCenter = 1,
};

const uint32_t kProxyVolumeMaxResolution = 32;

class LightProbeProxyVolume : public Behaviour
{
    DECLARE_OBJECT_CLASS(LightProbeProxyVolume, Behaviour)
public:
    LightProbeProxyVolume(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbeProxyVolume() override;

    void Reset() override;
    // Custom resolutions to 1 .. 32, the density to 0.01 .. 1, and a custom box never set taken
    // from the renderers.
    void CheckConsistency() override;
    // Destroys both probe textures.
    void MainThreadCleanup() override;

    // ---- per frame (from the manager) -----------------------------------------------------------
    // The volume-space and world boxes; in automatic refresh a moved world box dirties the volume.
    void UpdateBounds();
    // The grid resolution in use; in automatic refresh a change dirties the volume.
    void UpdateResolution();
    void EnsureCustomBounds();
    void InitCustomBoundsFromRenderers();
    // The box whose cells hold the probes: the volume-space box, widened in cell-corner mode so
    // that the outermost probes lie on its faces.
    AABB GetProbeGridBounds() const;
    Matrix4x4f GetWorldToVolumeMatrix() const;
    // False (identity) in world mode: positions are world positions already.
    bool GetVolumeToWorldMatrix(Matrix4x4f& out) const;
    void GetResolution(uint32_t& x, uint32_t& y, uint32_t& z) const;
    // The renderer hierarchy's first light-probe tetrahedron index when the hint is -1.
    void FindRendererTetrahedronHint(int32_t& hint) const;

    // ---- settings ----------------------------------------------------------------------------------
    int32_t GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    int32_t GetResolutionMode() const { return m_ResolutionMode; }
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    int32_t GetProbePositionMode() const { return m_ProbePositionMode; }
    uint32_t GetResolutionX() const { return m_ResolutionX; }
    uint32_t GetResolutionY() const { return m_ResolutionY; }
    uint32_t GetResolutionZ() const { return m_ResolutionZ; }
    float GetProbeDensity() const { return m_ResolutionProbesPerUnit; }
    const Vector3f& GetBoundingBoxSize() const { return m_BoundingBoxSize; }
    const Vector3f& GetBoundingBoxOrigin() const { return m_BoundingBoxOrigin; }
    const AABB& GetBoundsLocal() const { return m_BoundsLocal; }
    const AABB& GetBoundsGlobal() const { return m_BoundsGlobal; }
    bool IsDirty() const { return m_Dirty; }
    void SetDirty(bool dirty) { m_Dirty = dirty; }

    // Each stores a different value and dirties the volume; none clamps.
    void SetBoundingBoxMode(int32_t mode);
    void SetResolutionMode(int32_t mode);
    void SetRefreshMode(int32_t mode);
    void SetProbePositionMode(int32_t mode);
    void SetResolutionX(uint32_t value);
    void SetResolutionY(uint32_t value);
    void SetResolutionZ(uint32_t value);
    void SetProbeDensity(float density);
    void SetBoundingBoxSize(const Vector3f& size);
    void SetBoundingBoxOrigin(const Vector3f& origin);

    // ---- manager state ----------------------------------------------------------------------------
    int16_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int16_t index) { m_ManagerIndex = index; }
    InstanceID GetTextureID(int32_t slot) const { return m_Textures[slot]; }
    void SetTextureID(int32_t slot, InstanceID texture) { m_Textures[slot] = texture; }
    int32_t GetCurrentTextureSlot() const { return m_CurrentTexture; }
    void FlipCurrentTexture() { m_CurrentTexture = 1 - m_CurrentTexture; }
    // The texture filled last; null when it is missing.
    Texture3D* GetCurrentTexture() const;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Transform* GetTransform() const;
    void DestroyTextures();

    // Stored, in the stored order.
    int32_t m_BoundingBoxMode;
    uint32_t m_ResolutionX;
    uint32_t m_ResolutionY;
    uint32_t m_ResolutionZ;
    float m_ResolutionProbesPerUnit;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin;
    int32_t m_ResolutionMode;
    int32_t m_ProbePositionMode;
    int32_t m_RefreshMode;

    // Derived.
    AABB m_BoundsLocal;
    AABB m_BoundsGlobal;
    uint32_t m_Resolution[3] = {1, 1, 1};
    int16_t m_ManagerIndex = -1;
    bool m_Dirty = true;
    InstanceID m_Textures[2] = {kInstanceIDNone, kInstanceIDNone};
    int32_t m_CurrentTexture = 0;
};

// The automatic axis resolution of a box side at a density: size x density rounded, then the
// nearest power of two (ties to the larger), 1 .. 32. A side that is not a number gives 1.
uint32_t ProxyVolumeAxisResolution(float size, float density);
