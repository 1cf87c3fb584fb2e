// The per-frame side of custom render textures: zone arrays cut into draw batches, the second
// buffer, and the dependency sets that order updates.
#include "Runtime/Graphics/Texture/CustomRenderTexture.h"
#include <algorithm>
#include <cmath>
#include <string>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/CustomRenderTextureManager.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/TovanPropertySheet.h"

namespace
{
const uint32_t kDoubleBufferHideFlags = 61;

// Keeps the set ascending and free of duplicates, which the binary searches in GetAllDependencies
// and SortByDependencies rely on. Inserting 7 into {3, 9} gives {3, 7, 9}; inserting 9 again
// changes nothing.
void InsertSorted(dynamic_array<InstanceID>& set, InstanceID id)
{
    InstanceID* position = std::lower_bound(set.begin(), set.end(), id);
    if (position == set.end() || *position != id)
        set.insert(position, id);
}

void EraseSorted(dynamic_array<InstanceID>& set, InstanceID id)
{
    InstanceID* position = std::lower_bound(set.begin(), set.end(), id);
    if (position != set.end() && *position == id)
        set.erase(position);
}

// Sets hold instance IDs rather than pointers, so each use resolves them afresh and must expect
// null. The type test is exact: an object of another type, even a derived one, also gives null.
CustomRenderTexture* ResolveCustom(InstanceID id)
{
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->GetType() == CustomRenderTexture::GetTypeStatic() ? static_cast<CustomRenderTexture*>(object) : nullptr;
}

// Compares the same settings that CreateDoubleBuffer copies. A setting added there must be added
// here too, or a change to it would leave the old second buffer in use.
bool SameDescription(const RenderTexture& a, const RenderTexture& b)
{
    const uint32_t compared = kRTFlagMipMap | kRTFlagAutoGenerateMips | kRTFlagSRGB;
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && a.GetVolumeDepth() == b.GetVolumeDepth() &&
           a.GetColorFormat() == b.GetColorFormat() && a.GetDimension() == b.GetDimension() &&
           (a.GetFlags() & compared) == (b.GetFlags() & compared) && a.GetDepthFormat() == b.GetDepthFormat();
}
}

void CustomRenderTexture::Update(int count)
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->QueueUpdate(*this, count);
}

void CustomRenderTexture::Initialize()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->QueueInitialize(*this);
}

// With double buffering, drawing goes to the second buffer while shaders read the texture itself.
// The result is null for a double-buffered texture until SyncDoubleBuffer has made the buffer.
RenderTexture* CustomRenderTexture::GetUpdateTarget()
{
    return m_DoubleBuffered ? m_SecondBuffer : this;
}

void CustomRenderTexture::CopyDoubleBufferToTexture()
{
    if (m_DoubleBuffered && m_SecondBuffer != nullptr)
        (void)CopyTexture(m_SecondBuffer, this);
}

bool CustomRenderTexture::UsesInitializationMaterial() const
{
    return m_InitSource == kCRTInitFromMaterial && m_InitMaterial.Get() != nullptr;
}

// ---- Zones -------------------------------------------------------------------------------------

void CustomRenderTexture::AddUpdateZone(const Vector4f& center, const Vector4f& sizeAndRotation, int primitiveID, int pass, bool needSwap)
{
    // The three arrays run in parallel, one entry per zone. Batches store only a count, so
    // UpdateSlice finds a batch's entries by adding up the counts before it; zones must therefore
    // be appended here in drawing order.
    m_ZoneCenters.push_back(center);
    m_ZoneSizesAndRotations.push_back(sizeAndRotation);
    m_ZonePrimitiveIDs.push_back(float(primitiveID));
    // A zone that swaps the buffers always opens a batch; a batch keeps its first zone's pass.
    if (!m_ZoneBatches.empty() && !needSwap)
    {
        // Only the last batch may grow, because joining an earlier one would change the drawing
        // order. Passes 2, 3, 2 give three batches, unless IsDefaultPass accepts both numbers. A
        // zone without a swap may join a batch that a swapping zone opened.
        UpdateZoneBatch& last = m_ZoneBatches.back();
        if (last.zoneCount < kMaxZonesPerBatch && (last.pass == pass || (IsDefaultPass(last.pass) && IsDefaultPass(pass))))
        {
            ++last.zoneCount;
            return;
        }
    }
    m_ZoneBatches.push_back(UpdateZoneBatch{pass, 1, needSwap});
}

// Adds shifted copies of a zone that reaches over an edge, so the part that leaves on one side
// comes in on the opposite one. In normalised space, centre (0.95, 0.5) and size (0.2, 0.2) give a
// radius of about 0.14; 0.95 + 0.14 exceeds 1, so one copy is added at x = -0.05. Depth does not
// wrap.
void CustomRenderTexture::AddWrappedUpdateZones(const UpdateZoneInfo& zone, int primitiveID)
{
    const bool pixels = m_UpdateZoneSpace == kCRTZoneSpacePixel;
    // Dividing by the period brings pixel zones into the 0 to 1 range, so the edge tests below
    // serve both spaces. The shifts stay in the zone's own units.
    const float periodX = pixels ? float(GetWidth()) : 1.0f;
    const float periodY = pixels ? float(GetHeight()) : 1.0f;
    const float u = zone.updateZoneCenter.x / periodX, v = zone.updateZoneCenter.y / periodY;
    const float halfX = zone.updateZoneSize.x / (2.0f * periodX), halfY = zone.updateZoneSize.y / (2.0f * periodY);
    // The bounding circle covers any rotation of the zone.
    const float radius = std::sqrt(halfX * halfX + halfY * halfY);
    const bool highX = u + radius > 1.0f, lowX = u - radius < 0.0f, highY = v + radius > 1.0f, lowY = v - radius < 0.0f;
    // A zone over one corner needs three copies: one for each crossed edge and a diagonal one for
    // the opposite corner.
    const struct { bool use; float dx, dy; } copies[] = {
        {highX, -periodX, 0.0f}, {lowX, periodX, 0.0f}, {highY, 0.0f, -periodY}, {lowY, 0.0f, periodY},
        {highX && highY, -periodX, -periodY}, {highX && lowY, -periodX, periodY}, {lowX && highY, periodX, -periodY}, {lowX && lowY, periodX, periodY},
    };
    const Vector4f sizeAndRotation(zone.updateZoneSize.x, zone.updateZoneSize.y, zone.updateZoneSize.z, zone.rotation);
    for (const auto& copy : copies)
    {
        if (copy.use)
            AddUpdateZone(Vector4f(zone.updateZoneCenter.x + copy.dx, zone.updateZoneCenter.y + copy.dy, zone.updateZoneCenter.z, 0.0f),
                          sizeAndRotation, primitiveID, zone.passIndex, zone.needSwap);
    }
}

// Does nothing until m_ZonesDirty is set, so whatever changes the zones, their space or the
// wrapping must set it. The same holds for the texture's size in pixel space, since the default
// zone and the wrap periods derive from it.
void CustomRenderTexture::BuildUpdateZoneArrays()
{
    if (!m_ZonesDirty)
        return;
    m_ZoneCenters.clear_dealloc();
    m_ZoneSizesAndRotations.clear_dealloc();
    m_ZonePrimitiveIDs.clear_dealloc();
    m_ZoneBatches.clear_dealloc();
    // Without zones, one zone covers the whole texture: in pixel space, 256 x 128 gives centre
    // (128, 64) and size (256, 128). Pass -1 makes UpdateSlice take the texture's own shader pass.
    if (m_UpdateZones.empty())
    {
        const bool pixels = m_UpdateZoneSpace == kCRTZoneSpacePixel;
        const Vector4f size = pixels ? Vector4f(float(GetWidth()), float(GetHeight()), float(GetVolumeDepth()), 0.0f) : Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
        AddUpdateZone(Vector4f(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f, 0.0f), size, 0, -1, false);
    }
    for (size_t i = 0; i < m_UpdateZones.size(); ++i)
    {
        const UpdateZoneInfo& zone = m_UpdateZones[i];
        AddUpdateZone(Vector4f(zone.updateZoneCenter.x, zone.updateZoneCenter.y, zone.updateZoneCenter.z, 0.0f),
                      Vector4f(zone.updateZoneSize.x, zone.updateZoneSize.y, zone.updateZoneSize.z, zone.rotation), int(i), zone.passIndex, zone.needSwap);
        // The copies follow their zone directly and share its primitive ID, so a shader sees them
        // as the same zone.
        if (m_WrapUpdateZones)
            AddWrappedUpdateZones(zone, int(i));
    }
    m_ZonesDirty = false;
}

// ---- Second buffer -----------------------------------------------------------------------------

void CustomRenderTexture::DestroyDoubleBuffer()
{
    if (m_SecondBuffer == nullptr)
        return;
    if (m_SecondBuffer->IsCreated())
        m_SecondBuffer->Release();
    // Destroyed, not forgotten: every settings change would otherwise leave a registered object.
    DestroySingleObject(m_SecondBuffer);
    // CopyDoubleBufferToTexture, GetUpdateTarget and SyncDoubleBuffer go by this pointer, so it
    // must not outlive the object.
    m_SecondBuffer = nullptr;
}

// Overwrites m_SecondBuffer without looking at it, so the old buffer has to be destroyed first, as
// SyncDoubleBuffer does. The description is set before Create, which needs it.
void CustomRenderTexture::CreateDoubleBuffer()
{
    RenderTexture* buffer = NewObject<RenderTexture>();
    buffer->Reset();
    buffer->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    buffer->SetHideFlags(kDoubleBufferHideFlags);
    buffer->SetName((std::string(GetName()) + "_2").c_str());
    buffer->SetColorFormat(GetColorFormat());
    buffer->SetWidth(GetWidth());
    buffer->SetHeight(GetHeight());
    buffer->SetVolumeDepth(GetVolumeDepth());
    buffer->SetSRGBReadWrite((GetFlags() & kRTFlagSRGB) != 0);
    buffer->SetMipMap(GetMipMap());
    buffer->SetAutoGenerateMips(GetAutoGenerateMips());
    buffer->SetDepthFormat(GetDepthFormat());
    buffer->SetDimension(GetDimension());
    (void)buffer->Create();
    m_SecondBuffer = buffer;
}

// Runs each frame, yet replaces the buffer only when the description differs, because a new buffer
// loses the contents drawn so far.
void CustomRenderTexture::SyncDoubleBuffer()
{
    if (!m_DoubleBuffered)
    {
        DestroyDoubleBuffer();
        return;
    }
    if (m_SecondBuffer != nullptr && SameDescription(*m_SecondBuffer, *this))
        return;
    DestroyDoubleBuffer();
    CreateDoubleBuffer();
}

// ---- Dependencies ------------------------------------------------------------------------------

bool CustomRenderTexture::HaveMaterialsChanged() const
{
    const Material* material = m_Material.Get();
    if (material != nullptr && material->ComputeCRC() != m_MaterialCRC)
        return true;
    // The initialisation material counts only while it is the chosen source, the same condition
    // under which RebuildDependencies stores its checksum.
    const Material* initMaterial = m_InitSource == kCRTInitFromMaterial ? m_InitMaterial.Get() : nullptr;
    return initMaterial != nullptr && initMaterial->ComputeCRC() != m_InitMaterialCRC;
}

// Records the link on both sides. ClearDependencies and ClearDependents each use one set to find
// the entries to erase from the other, so the two must change together. A texture that samples
// itself puts no constraint on the order and is left out.
void CustomRenderTexture::AddDependencyOn(CustomRenderTexture& other)
{
    if (&other == this)
        return;
    InsertSorted(m_Dependencies, other.GetInstanceID());
    InsertSorted(other.m_Dependents, GetInstanceID());
}

void CustomRenderTexture::ClearDependencies()
{
    for (InstanceID id : m_Dependencies)
        if (CustomRenderTexture* other = ResolveCustom(id))
            EraseSorted(other->m_Dependents, GetInstanceID());
    m_Dependencies.clear();
}

// Zeroed checksums no longer match a material with a nonzero one, so HaveMaterialsChanged reports
// these textures in PrepareForFrame, which also queues an update for them.
void CustomRenderTexture::ClearDependents()
{
    for (InstanceID id : m_Dependents)
    {
        if (CustomRenderTexture* other = ResolveCustom(id))
        {
            // It samples a texture that goes away: it rebuilds on its next frame.
            other->m_MaterialCRC = 0;
            other->m_InitMaterialCRC = 0;
            EraseSorted(other->m_Dependencies, GetInstanceID());
        }
    }
    m_Dependents.clear();
}

void CustomRenderTexture::RebuildDependencies()
{
    Material* material = m_Material.Get();
    Material* initMaterial = m_InitMaterial.Get();
    // Storing the checksums here is what makes HaveMaterialsChanged return false until the next
    // edit.
    m_MaterialCRC = material != nullptr ? material->ComputeCRC() : 0;
    m_InitMaterialCRC = UsesInitializationMaterial() ? initMaterial->ComputeCRC() : 0;
    ClearDependencies();
    // The initialisation texture and material count as dependencies whichever source is selected.
    if (CustomRenderTexture* initTexture = ResolveCustom(m_InitTexture.GetInstanceID()))
        AddDependencyOn(*initTexture);
    for (Material* source : {material, initMaterial})
    {
        if (source == nullptr)
            continue;
        source->EnsureBuilt();
        for (const auto& entry : source->GetSavedProperties().m_TexEnvs)
            if (CustomRenderTexture* sampled = ResolveCustom(entry.second.m_Texture.GetInstanceID()))
                AddDependencyOn(*sampled);
    }
}

// Collects direct and indirect dependencies: if A samples B and B samples C, A gets {B, C}. The
// result doubles as the visited set, which ends the walk on cycles. A null texture gives an empty
// set.
void CustomRenderTexture::GetAllDependencies(const CustomRenderTexture* texture, dynamic_array<InstanceID>& result)
{
    result.clear();
    const InstanceID start = texture != nullptr ? texture->GetInstanceID() : 0;
    // An explicit stack instead of recursion: a long chain of textures cannot exhaust the stack.
    dynamic_array<const CustomRenderTexture*> pending(kMemTempAlloc);
    if (texture != nullptr)
        pending.push_back(texture);
    while (!pending.empty())
    {
        const CustomRenderTexture* current = pending.back();
        pending.pop_back();
        for (InstanceID id : current->m_Dependencies)
        {
            // The start is never listed as its own dependency, so A and B sampling each other give
            // {B} for A.
            if (id == start || std::binary_search(result.begin(), result.end(), id))
                continue;
            InsertSorted(result, id);
            if (const CustomRenderTexture* next = ResolveCustom(id))
                pending.push_back(next);
        }
    }
}

void CustomRenderTexture::PrepareForFrame(float deltaTime)
{
    m_ElapsedTime += deltaTime;
    (void)RenderTexture::EnsureCreated(this);
    BuildUpdateZoneArrays();
    SyncDoubleBuffer();
    // This runs before the manager draws its pending list, so the queued update is drawn in the
    // same frame. QueueUpdate ignores it for realtime textures, which have their own list.
    if (HaveMaterialsChanged())
    {
        RebuildDependencies();
        if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
            manager->QueueUpdate(*this, 1);
    }
}
