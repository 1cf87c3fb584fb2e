#pragma once
// The trees of a terrain data asset: the prototypes (prefabs that may be planted), the planted
// instances in normalised terrain coordinates, and one record per prototype that checks and
// measures its prefab for the tree renderer. Every change ends with the owner telling its users.
// Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/PPtr.h"

class GameObject;
class Material;
class TerrainData;

struct TreeInstance
{
    // x across the terrain's width, z across its length, y a fraction of its height; each kept
    // within 0 .. 1.
    Vector3f position;
    float widthScale = 0.0f;
    float heightScale = 0.0f;
    // About the world's up axis, radians.
    float rotation = 0.0f;
    ColorRGBA32 color;
    ColorRGBA32 lightmapColor;
    int32_t index = 0;
    // The renderer's squared horizontal distance to the camera; not stored.
    float temporaryDistance = 0.0f;

    DECLARE_SERIALIZE(TreeInstance)
};

struct TreePrototype
{
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;

    DECLARE_SERIALIZE(TreePrototype)
};

enum TreePrototypeKind : int32_t
{
    kTreePrototypeNone = 0,
    kTreePrototypeMesh = 1,
    kTreePrototypeLODGroup = 2,
};

// What the tree renderer needs of one prototype's prefab. Owns its material copies.
struct TreePrototypeRecord
{
    int32_t prefabID = 0;
    int32_t kind = kTreePrototypeNone;
    int32_t lodGroup = 0;
    int32_t billboardRenderer = 0;
    int32_t mesh = 0;
    Vector3f boundsCenter;
    Vector3f boundsExtent;
    Vector3f prefabScale = Vector3f(1.0f, 1.0f, 1.0f);
    dynamic_array<float> halfOverCutoff = dynamic_array<float>(kMemDynamicArray);
    dynamic_array<Material*> meshMaterials = dynamic_array<Material*>(kMemDynamicArray);
    dynamic_array<ColorRGBAf> materialColors = dynamic_array<ColorRGBAf>(kMemDynamicArray);
    dynamic_array<Material*> billboardMaterials = dynamic_array<Material*>(kMemDynamicArray);
    float billboardHeight = 1.0f;
    float billboardTop = 1.0f;
    float billboardWidth = 1.0f;
    float billboardAspect = 1.0f;
    float bendFactor = 0.0f;

    // Checks and measures the prototype's prefab; a warning naming it leaves kind 0.
    void Init(const TreePrototype& prototype, bool legacyScale);
    bool PrepareMaterialSlot(int32_t slot, Material* material);
    void ReleaseMaterials();
    Matrix4x4f GetInstanceMatrix(const Vector3f& worldPosition, const TreeInstance& instance) const;
    Matrix4x4f GetUnrotatedInstanceMatrix(const Vector3f& worldPosition, const TreeInstance& instance) const;
};

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner);
    ~TreeDatabase();
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    // False, with an error and nothing changed, for a prototype index outside the list.
    bool AddTree(const TreeInstance& instance);
    // The instances of the prototype (every prototype for -1) within the radius, the circle
    // itself included, in normalised horizontal units; answers how many went.
    int32_t RemoveTrees(float centreX, float centreZ, float radius, int32_t prototype);
    void SetTreeInstance(int32_t index, const TreeInstance& instance);
    // After a caller replaced the whole instance list.
    void SetTreeInstances();
    void SetTreePrototypes(const dynamic_array<TreePrototype>& prototypes);
    void RefreshPrototypes();
    void RecalculateTreePositions();
    void ValidateTrees();
    void RemoveTreePrototype(int32_t index);
    bool NeedUpgradeScaledTreePrototypes() const;
    void UpgradeScaledTreePrototype() { m_LegacyScale = false; }
    void ReleasePrototypeMaterials();

    dynamic_array<TreeInstance>& GetInstances() { return m_Instances; }
    const dynamic_array<TreeInstance>& GetInstances() const { return m_Instances; }
    const dynamic_array<TreePrototype>& GetPrototypes() const { return m_Prototypes; }
    const dynamic_array<TreePrototypeRecord>& GetPrototypeRecords() const { return m_Records; }
    bool HasLegacyScale() const { return m_LegacyScale; }
    TerrainData* GetOwner() const { return m_Owner; }
    // Prototypes from a script or a test, without the instance check of SetTreePrototypes.
    dynamic_array<TreePrototype>& GetPrototypesForWrite() { return m_Prototypes; }

    // The two lists inside the detail database's stored block; data stored before prefab scales
    // counted (that block at version 1) sets the legacy-scale flag.
    template<class TransferFunction>
    void TransferLists(TransferFunction& transfer);

private:
    void Notify(uint32_t flags);
    float HeightAt(float x, float z) const;

    TerrainData* m_Owner;
    dynamic_array<TreePrototype> m_Prototypes;
    dynamic_array<TreeInstance> m_Instances;
    dynamic_array<TreePrototypeRecord> m_Records;
    bool m_LegacyScale;
};
