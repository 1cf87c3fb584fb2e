// The physics copy of the samples: a height field the physics module makes from a temporary copy,
// replaced after thickness, size and resolution changes and written in place by SetHeights.
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Modules/Terrain/Heightmap/HeightmapOwner.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint8_t kTessellationBit = 0x80;
const float kConvexEdgeThreshold = 4.0f;
const size_t kCopyAlignment = 16;

// Running out of memory gives null here, which FillHeightFieldDesc turns into a logged failure.
void* AllocatePhysicsCopy(size_t bytes)
{
    return AllocateMemory(bytes, kCopyAlignment, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

HeightmapPhysicsCopyAllocator s_CopyAllocator = &AllocatePhysicsCopy;
} // namespace

// Null restores the default. The copies are released with FreeMemory under kMemTempAlloc, so a
// replacement has to return memory that this call can free.
void SetHeightmapPhysicsCopyAllocator(HeightmapPhysicsCopyAllocator allocator)
{
    s_CopyAllocator = allocator != nullptr ? allocator : &AllocatePhysicsCopy;
}

void FreeHeightFieldDescSamples(HeightFieldDesc& desc)
{
    FreeMemory(const_cast<HeightFieldSample*>(desc.samples), kMemTempAlloc);
    desc.samples = nullptr;
}

// On success the caller owns desc.samples and releases it with FreeHeightFieldDescSamples; on
// failure desc is left untouched.
bool Heightmap::FillHeightFieldDesc(HeightFieldDesc& desc) const
{
    const uint64_t count = uint64_t(m_Width) * uint64_t(m_Height);
    const uint64_t bytes = count * sizeof(HeightFieldSample);
    HeightFieldSample* copy = static_cast<HeightFieldSample*>(s_CopyAllocator(size_t(bytes)));
    if (copy == nullptr)
    {
        ErrorStringObjectFormat(OwnerInstanceID(), "Insufficient memory for allocating terrain physics data of %lld bytes", (long long)bytes);
        return false;
    }
    for (uint64_t i = 0; i < count; ++i)
        copy[i] = PhysicsSample(m_Heights[size_t(i)]);
    // Samples are stored x by x, so each x is a row of the physics field and z counts its columns.
    DescribeForPhysics(desc, uint32_t(m_Width), uint32_t(m_Height), copy);
    return true;
}

// SetHeights converts through here too, so samples written in place match those of a full rebuild.
HeightFieldSample Heightmap::PhysicsSample(int16_t height)
{
    HeightFieldSample sample;
    sample.height = height;
    sample.materialIndex0 = kTessellationBit;
    sample.materialIndex1 = 0;
    return sample;
}

// Format and flags stay as the caller set them.
void Heightmap::DescribeForPhysics(HeightFieldDesc& desc, uint32_t rows, uint32_t columns, const HeightFieldSample* samples) const
{
    desc.rows = rows;
    desc.columns = columns;
    desc.sampleStride = sizeof(HeightFieldSample);
    desc.samples = samples;
    // The sign flips here: a thickness of 1 reaches the physics as −1.
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = kConvexEdgeThreshold;
}

void Heightmap::ReleasePhysicsHeightField()
{
    if (m_PhysicsHeightField == nullptr)
        return;
    GetPhysicsModule().ReleaseObject(m_PhysicsHeightField);
    m_PhysicsHeightField = nullptr;
}

void Heightmap::CreatePhysicsHeightField()
{
    PhysicsModuleInterface* physics = GetPhysicsInterface();
    if (physics == nullptr)
        return;
    // The old field goes before the new one is made. If the copy then fails, the pointer stays
    // null and the next GetPhysicsHeightField tries again.
    ReleasePhysicsHeightField();
    HeightFieldDesc desc;
    if (!FillHeightFieldDesc(desc))
        return;
    m_PhysicsHeightField = physics->CreateHeightField(desc);
    FreeHeightFieldDescSamples(desc);
}

// The field is made on first request, so a heightmap nobody asks for collision has none.
void* Heightmap::GetPhysicsHeightField()
{
    if (m_PhysicsHeightField == nullptr)
        CreatePhysicsHeightField();
    return m_PhysicsHeightField;
}

void Heightmap::RecreatePhysicsHeightField()
{
    CreatePhysicsHeightField();
    RebuildUsers();
}

// Replaces only an existing field, whereas RecreatePhysicsHeightField makes one in any case and
// then rebuilds the users.
void Heightmap::RebuildPhysicsHeightField()
{
    if (m_PhysicsHeightField != nullptr)
        CreatePhysicsHeightField();
}
