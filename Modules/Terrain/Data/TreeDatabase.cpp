/*
 * Keeps the trees of a terrain: a list of prototypes, a list of instances that refer to them by
 * index, and one derived record per prototype. Edits go through the database, which clamps
 * positions, drops trees with invalid indices and then tells the terrain's users through the
 * owner. When the prototypes change, the records are rebuilt from their prefabs, each either as an
 * LOD group or as a mesh with private material copies for mesh and billboard drawing. The records
 * must keep the order of the prototypes, since both are reached by the same index. An instance's
 * matrix then combines its own scale with the one its record took from the prefab.
 */
#include "Modules/Terrain/Data/TreeDatabase.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFwd.h"

namespace
{

// Gives null both for an id without an object and for an object of some other type, so callers
// have one test to make.
Material* ResolveMaterial(const MaterialReference& reference)
{
    Object* object = DereferenceInstanceID(reference.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(Material::GetTypeStatic()) ? static_cast<Material*>(object) : nullptr;
}

// The format must have exactly one %s, which takes the prefab's name.
void WarnAboutPrefab(const GameObject& prefab, const char* format)
{
    LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, prefab.GetInstanceID(), format, prefab.GetName());
}

// The check both prototype kinds share: at least one material, each present.
bool CheckTreeMaterials(const GameObject& prefab, const Renderer& renderer)
{
    if (renderer.GetMaterialCount() == 0)
    {
        WarnAboutPrefab(prefab, "The tree %s couldn't be instanced because it has no material.");
        return false;
    }
    // Stops at the first missing material, so a renderer gives one warning however many are
    // missing.
    for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
        if (ResolveMaterial(renderer.GetMaterial(i)) == nullptr)
        {
            WarnAboutPrefab(prefab, "The tree %s couldn't be instanced because one of the materials is missing.");
            return false;
        }
    return true;
}

// The entries become null but the arrays keep their length, so slots stay valid and a second call
// finds nothing to destroy.
void DestroyAll(dynamic_array<Material*>& materials)
{
    for (Material*& material : materials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
    }
}
} // namespace

// The order of these lines is the order of the stored fields, and the names are part of the stored
// layout too.
template<class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    TRANSFER(position);
    TRANSFER(widthScale);
    TRANSFER(heightScale);
    TRANSFER(rotation);
    TRANSFER(color);
    TRANSFER(lightmapColor);
    TRANSFER(index);
}

template<class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    TRANSFER(prefab);
    TRANSFER(bendFactor);
}

// The template bodies are in this source file only, so each transfer kind has to be instantiated
// here for other files to link against.
#define TOVAN_TREE_TRANSFER_INSTANCE(Kind, ...)                  \
    template void TreeInstance::Transfer<Kind>(Kind & transfer); \
    template void TreePrototype::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_TREE_TRANSFER_INSTANCE)

TreeDatabase::TreeDatabase(TerrainData* owner)
    : m_Owner(owner), m_Prototypes(kMemTerrain), m_Instances(kMemTerrain), m_Records(kMemTerrain), m_LegacyScale(false)
{
}

TreeDatabase::~TreeDatabase() = default;

// A database without an owner has nobody to tell, and its edits still work.
void TreeDatabase::Notify(uint32_t flags)
{
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(flags);
}

// Ground height as a fraction of the terrain's height, the unit tree positions use: 5 units on a
// terrain 10 high give 0.5. Without an owner, or on a terrain of height 0, the result is 0, which
// also avoids a division by zero.
float TreeDatabase::HeightAt(float x, float z) const
{
    if (m_Owner == nullptr)
        return 0.0f;
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const float height = heightmap.GetSize().y;
    return height != 0.0f ? heightmap.GetInterpolatedHeight(x, z) / height : 0.0f;
}

// Brings the list back to its rules: positions within 0 to 1 on each axis and indices within the
// prototypes. Surviving trees keep their order, but those behind a removed one move down, so
// indices and references into the list taken before the call may no longer fit.
void TreeDatabase::ValidateTrees()
{
    std::vector<int32_t> removed;
    const int32_t prototypes = int32_t(m_Prototypes.size());
    for (size_t i = 0; i < m_Instances.size();)
    {
        TreeInstance& tree = m_Instances[i];
        tree.position = Vector3f(std::clamp(tree.position.x, 0.0f, 1.0f), std::clamp(tree.position.y, 0.0f, 1.0f), std::clamp(tree.position.z, 0.0f, 1.0f));
        if (tree.index >= 0 && tree.index < prototypes)
        {
            ++i;
            continue;
        }
        removed.push_back(tree.index);
        // The next tree moves into position i, so i is not advanced here; doing so would skip that
        // tree.
        m_Instances.erase(m_Instances.begin() + i);
    }
    // Sorting puts equal indices side by side, which std::unique needs. Removed indices 9, 7, 7
    // become 7, 9 and give two errors instead of three.
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    const int32_t owner = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
    for (int32_t index : removed)
        ErrorStringObjectFormat(owner, "Tree removed: invalid prototype %d", index);
}

// Appends a copy of the instance and sets it on the ground; the caller's y is ignored. A bad index
// is refused before anything changes, so a false result means no new tree and no message.
bool TreeDatabase::AddTree(const TreeInstance& instance)
{
    if (instance.index < 0 || size_t(instance.index) >= m_Prototypes.size())
    {
        ErrorStringFormat("Cannot add tree instance: invalid prototype index %d", instance.index);
        return false;
    }
    m_Instances.push_back(instance);
    TreeInstance& added = m_Instances.back();
    // Has to come before ValidateTrees, which may erase trees and so leave this reference pointing
    // at the wrong element. It also clamps the height set here.
    added.position.y = HeightAt(added.position.x, added.position.z);
    ValidateTrees();
    Notify(kTerrainChangedTreeInstances);
    return true;
}

// For use after the ground has changed: x and z stay, and each y is taken anew from the heightmap.
// One message covers all the trees.
void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_Instances)
        tree.position.y = HeightAt(tree.position.x, tree.position.z);
    ValidateTrees();
    Notify(kTerrainChangedTreeInstances);
}

// Replaces one tree in place. The index must already be valid, and the instance is stored as
// given, with neither clamping nor a new ground height. The owner is told which tree changed,
// instead of the general message that the other edits send.
void TreeDatabase::SetTreeInstance(int32_t index, const TreeInstance& instance)
{
    m_Instances[size_t(index)] = instance;
    if (m_Owner != nullptr)
        m_Owner->NotifyTreeInstanceChanged(index);
}

// Removes the trees within a circle in terrain fractions and returns how many went. A prototype of
// -1 means any; otherwise only trees of that prototype are taken. The height plays no part.
int32_t TreeDatabase::RemoveTrees(float centreX, float centreZ, float radius, int32_t prototype)
{
    dynamic_array<TreeInstance> kept(kMemTerrain);
    kept.reserve(m_Instances.size());
    for (const TreeInstance& tree : m_Instances)
    {
        const float dx = tree.position.x - centreX, dz = tree.position.z - centreZ;
        const bool otherPrototype = prototype != -1 && tree.index != prototype;
        // Squared distances save a root. The strict comparison makes a tree exactly on the edge
        // count as inside: at distance 0.25 with radius 0.25, 0.0625 is not greater than 0.0625,
        // so it goes.
        if (otherPrototype || dx * dx + dz * dz > radius * radius)
            kept.push_back(tree);
    }
    const int32_t removed = int32_t(m_Instances.size() - kept.size());
    // Leaves the list untouched and sends nothing, so users do no work for an empty stroke.
    if (removed == 0)
        return 0;
    m_Instances.swap(kept);
    ValidateTrees();
    Notify(kTerrainChangedTreeInstances);
    return removed;
}

// Takes no list: it is the closing step for a caller who has changed the instances in place, and
// makes them valid before the users hear of it.
void TreeDatabase::SetTreeInstances()
{
    ValidateTrees();
    Notify(kTerrainChangedTreeInstances);
}

// The new prototypes must be in place before the trees are checked, since the check uses their
// count: going from three to two drops the trees with index 2. RefreshPrototypes then sends the
// message for the whole data, so none is sent here for the trees.
void TreeDatabase::SetTreePrototypes(const dynamic_array<TreePrototype>& prototypes)
{
    m_Prototypes = prototypes;
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::ReleasePrototypeMaterials()
{
    for (TreePrototypeRecord& record : m_Records)
        record.ReleaseMaterials();
}

// Rebuilds all records from the prototypes. To be called after the prototype list or a prefab has
// changed, as the records hold copies of bounds, scale and materials that do not follow the prefab
// by themselves.
void TreeDatabase::RefreshPrototypes()
{
    // The records hold the only pointers to the material copies, so these must be destroyed before
    // the records are cleared.
    ReleasePrototypeMaterials();
    m_Records.clear_dealloc();
    m_Records.resize_initialized(m_Prototypes.size());
    const int32_t owner = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
    for (size_t i = 0; i < m_Prototypes.size(); ++i)
    {
        // A prototype without a prefab still keeps its record, left at its defaults, so that later
        // records do not slip to a lower index.
        if (m_Prototypes[i].prefab.Get() != nullptr)
            m_Records[i].Init(m_Prototypes[i], m_LegacyScale);
        else
            ErrorStringObject("A tree couldn't be loaded because the prefab is missing.", owner);
    }
    Notify(kTerrainChangedWholeData);
}

// Removes nothing and ignores the index; it only logs the error.
void TreeDatabase::RemoveTreePrototype(int32_t)
{
    ErrorString("only implemented in editor");
}

// True when the trees were stored under the rule that ignored prefab scales and at least one
// prefab has a scale that would now show. A scale of 2, 1, 1 differs from one by 1 and counts; the
// small tolerance lets rounding pass. Prototypes without a prefab or a transform are skipped.
bool TreeDatabase::NeedUpgradeScaledTreePrototypes() const
{
    if (!m_LegacyScale)
        return false;
    for (const TreePrototype& prototype : m_Prototypes)
    {
        GameObject* prefab = prototype.prefab.Get();
        Transform* transform = prefab != nullptr ? prefab->QueryComponent<Transform>() : nullptr;
        if (transform != nullptr && Magnitude(transform->GetLossyScale() - Vector3f(1.0f, 1.0f, 1.0f)) > 0.00001f)
            return true;
    }
    return false;
}

void TreePrototypeRecord::ReleaseMaterials()
{
    DestroyAll(billboardMaterials);
    DestroyAll(meshMaterials);
}

// Fills the record from the prefab. The kind stays kTreePrototypeNone until every check of the
// chosen branch has passed, so any early return leaves a record that is marked as not drawable. An
// LOD group takes precedence over a mesh filter on the same prefab.
void TreePrototypeRecord::Init(const TreePrototype& prototype, bool legacyScale)
{
    GameObject* prefab = prototype.prefab.Get();
    prefabID = prototype.prefab.GetInstanceID();
    kind = kTreePrototypeNone;
    if (prefab == nullptr)
        return;
    MeshFilter* filter = prefab->QueryComponent<MeshFilter>();
    Renderer* renderer = prefab->QueryComponent<Renderer>();
    LODGroup* group = prefab->QueryComponent<LODGroup>();
    if (group != nullptr)
    {
        const uint32_t levels = group->GetLODCount();
        int32_t billboard = 0;
        // Every renderer of every level must be a mesh renderer with all its materials, or a
        // billboard in the last level. The first one that fails ends the whole prototype with a
        // single warning.
        for (uint32_t level = 0; level < levels; ++level)
            for (const LODRenderer& entry : group->GetLOD(level).renderers)
            {
                Renderer* member = entry.renderer.Get();
                if (member != nullptr && member->IsDerivedFrom(MeshRenderer::GetTypeStatic()))
                {
                    if (!CheckTreeMaterials(*prefab, *member))
                        return;
                }
                else if (member == nullptr || !member->IsDerivedFrom(BillboardRenderer::GetTypeStatic()))
                {
                    WarnAboutPrefab(*prefab, "The tree %s couldn't be instanced because one of its LODs contains renderer of type other than MeshRenderer and "
                                             "BillboardRenderer.");
                    return;
                }
                else if (level + 1 != levels)
                {
                    WarnAboutPrefab(*prefab, "The tree %s couldn't be instanced because billboard can only appear as the last LOD.");
                    return;
                }
                else
                    billboard = member->GetInstanceID();
            }
        // Starts as an inside-out box, which no real bounds can equal. If either corner still has
        // its start value after the call, the group had nothing to measure.
        Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
        group->CalculateLocalBounds(lo, hi);
        if (lo == Vector3f(INFINITY, INFINITY, INFINITY) || hi == Vector3f(-INFINITY, -INFINITY, -INFINITY))
        {
            WarnAboutPrefab(*prefab, "The tree %s couldn't be instanced because bounds could not be determined.");
            return;
        }
        kind = kTreePrototypeLODGroup;
        // Corners -1, 0, -1 and 1, 4, 1 give the centre 0, 2, 0 and the half size 1, 2, 1.
        boundsCenter = (lo + hi) * 0.5f;
        boundsExtent = (hi - lo) * 0.5f;
        lodGroup = group->GetInstanceID();
        billboardRenderer = billboard;
    }
    else
    {
        // The mesh comes from the filter and the materials from the renderer, so both must be
        // present on the prefab's own object.
        Mesh* treeMesh = filter != nullptr ? filter->GetMeshPPtr().Get() : nullptr;
        if (treeMesh == nullptr || renderer == nullptr)
        {
            WarnAboutPrefab(*prefab, "The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.");
            return;
        }
        if (!CheckTreeMaterials(*prefab, *renderer))
            return;
        kind = kTreePrototypeMesh;
        mesh = treeMesh->GetInstanceID();
        // The four arrays run in parallel, one entry per material slot. They need their full size
        // before PrepareMaterialSlot runs, because it ignores slots beyond them.
        const size_t slots = size_t(renderer->GetMaterialCount());
        halfOverCutoff.resize_initialized(slots, 1.0f);
        meshMaterials.resize_initialized(slots, nullptr);
        materialColors.resize_initialized(slots, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        billboardMaterials.resize_initialized(slots, nullptr);
        // A slot whose shader names no billboard shader causes a warning only; the prototype stays
        // a mesh tree.
        for (size_t slot = 0; slot < slots; ++slot)
            if (!PrepareMaterialSlot(int32_t(slot), ResolveMaterial(renderer->GetMaterial(int32_t(slot)))))
                WarnAboutPrefab(*prefab, "The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.");
        const AABB& bounds = treeMesh->GetBounds();
        boundsCenter = bounds.m_Center;
        boundsExtent = bounds.m_Extent;
        // The extent is half the size: a centre y of 2 with an extent of 3 gives a height of 6 and
        // a top at 5.
        billboardHeight = 2.0f * bounds.m_Extent.y;
        billboardTop = bounds.m_Center.y + bounds.m_Extent.y;
        // The farthest the bounds reach from the prefab's origin along x or z, not from their own
        // centre. With centre x 1 and extent 2 the sides lie at -1 and 3, so the reach is 3 and
        // the width 5.7, provided z reaches no farther.
        const float reach = std::max({std::fabs(bounds.m_Center.x - bounds.m_Extent.x), std::fabs(bounds.m_Center.x + bounds.m_Extent.x),
                                      std::fabs(bounds.m_Center.z - bounds.m_Extent.z), std::fabs(bounds.m_Center.z + bounds.m_Extent.z)});
        billboardWidth = 1.9f * reach;
        billboardAspect = billboardWidth / billboardHeight;
        bendFactor = prototype.bendFactor;
    }
    Transform* transform = prefab->QueryComponent<Transform>();
    // Trees stored under the old rule were placed without the prefab's scale, so it is taken as
    // one for them and they keep their size.
    prefabScale = legacyScale || transform == nullptr ? Vector3f(1.0f, 1.0f, 1.0f) : transform->GetLossyScale();
    // Up to here the bounds are in the prefab's own space. GetInstanceMatrix applies the same
    // scale, so bounds and drawn tree agree.
    boundsCenter = Vector3f(boundsCenter.x * prefabScale.x, boundsCenter.y * prefabScale.y, boundsCenter.z * prefabScale.z);
    boundsExtent = Vector3f(boundsExtent.x * prefabScale.x, boundsExtent.y * prefabScale.y, boundsExtent.z * prefabScale.z);
}

// Makes the two private copies of a slot's material and fits one of them for billboards. Returns
// false only when the billboard copy has no billboard shader to switch to. A slot out of range or
// a null material counts as nothing to do and gives true, so the caller does not warn.
bool TreePrototypeRecord::PrepareMaterialSlot(int32_t slot, Material* material)
{
    if (slot < 0 || size_t(slot) >= meshMaterials.size() || material == nullptr)
        return true;
    // Looked up at each call: a name kept from a call before the name registry existed would stay
    // invalid.
    const FastPropertyName kColor = FastPropertyName::FromName("_Color");
    const FastPropertyName kCutoff = FastPropertyName::FromName("_Cutoff");
    const FastPropertyName kHalfOverCutoff = FastPropertyName::FromName("_HalfOverCutoff");
    const FastPropertyName kBendTree = FastPropertyName::FromName("_TerrainEngineBendTree");
    const Vector4f colour = material->HasProperty(kColor) ? material->GetColor(kColor) : Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    materialColors[size_t(slot)] = ColorRGBAf(colour.x, colour.y, colour.z, colour.w);
    // A cutoff of 0.25 gives 2 and one of 0.5 gives 1, the same value as for a material without a
    // cutoff.
    halfOverCutoff[size_t(slot)] = material->HasProperty(kCutoff) ? 0.5f / material->GetFloat(kCutoff) : 1.0f;
    // A reference to the array entry, so the new copy lands in the record. An earlier copy is
    // destroyed first, which lets the slot be prepared again without leaving the old one behind.
    Material*& meshCopy = meshMaterials[size_t(slot)];
    if (meshCopy != nullptr)
        DestroySingleObject(meshCopy);
    // Copies are used so that later changes to them do not reach the prefab's own material.
    meshCopy = Material::CreateMaterialCopy(*material, kTerrainEngineObjectHideFlags);
    Material*& billboardCopy = billboardMaterials[size_t(slot)];
    if (billboardCopy != nullptr)
        DestroySingleObject(billboardCopy);
    billboardCopy = Material::CreateMaterialCopy(*material, kTerrainEngineObjectHideFlags);
    Shader* shader = billboardCopy != nullptr ? billboardCopy->GetShader() : nullptr;
    // The shader itself names its billboard counterpart as a dependency.
    Shader* billboardShader = shader != nullptr ? shader->GetDependency(core::string("BillboardShader")) : nullptr;
    // Both copies stay in the slot with the original shader, and ReleaseMaterials destroys them
    // like any others.
    if (billboardShader == nullptr)
        return false;
    billboardCopy->SetShader(billboardShader);
    // Set after the shader change, on the shader that will use them. Colour and cutoff factor come
    // from the source material, the same values as kept in the record.
    billboardCopy->SetColor(kColor, colour);
    billboardCopy->SetFloat(kHalfOverCutoff, halfOverCutoff[size_t(slot)]);
    // An identity matrix leaves whatever it multiplies unchanged.
    Matrix4x4f identity;
    identity.SetIdentity();
    billboardCopy->SetMatrix(kBendTree, identity);
    return true;
}

// Places one instance: the prefab's scale times the instance's, where widthScale serves both x and
// z so the tree keeps its proportions on the ground. The position must already be in world units,
// unlike the fraction stored in the instance.
Matrix4x4f TreePrototypeRecord::GetInstanceMatrix(const Vector3f& worldPosition, const TreeInstance& instance) const
{
    const Vector3f scale(prefabScale.x * instance.widthScale, prefabScale.y * instance.heightScale, prefabScale.z * instance.widthScale);
    // A turn about the y axis, in radians; a quaternion holds half the angle, so a rotation of pi
    // gives 0, 1, 0, 0. Only LOD-group trees turn; for the other kinds the instance's rotation is
    // ignored.
    const Quaternionf rotation = kind == kTreePrototypeLODGroup ? Quaternionf(0.0f, std::sin(instance.rotation / 2.0f), 0.0f, std::cos(instance.rotation / 2.0f))
                                                                : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix4x4f matrix;
    matrix.SetTRS(worldPosition, rotation, scale);
    return matrix;
}

// The same placement and scale as GetInstanceMatrix, but without a turn for any kind. The scale
// rule must be changed in both together.
Matrix4x4f TreePrototypeRecord::GetUnrotatedInstanceMatrix(const Vector3f& worldPosition, const TreeInstance& instance) const
{
    const Vector3f scale(prefabScale.x * instance.widthScale, prefabScale.y * instance.heightScale, prefabScale.z * instance.widthScale);
    Matrix4x4f matrix;
    matrix.SetTRS(worldPosition, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), scale);
    return matrix;
}
