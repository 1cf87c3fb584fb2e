/*
 * Reads and writes a light probe set and lets callers replace its baked or realtime lighting.
 * After a read the set is validated, emptied if damaged, and its compact corner array is rebuilt.
 * Only then are listeners told, so they do not see unchecked data. The setters announce their
 * changes through the same callback.
 */
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/LightProbes/LightProbeOcclusionTransfer.h"
#include "Runtime/Camera/LightProbes/LightProbeSetValidation.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(LightProbes, {.persistentTypeID = 258})

namespace
{
// The mesh, coefficients and occlusion share one label; the probe sets, positions and map another.
const MemLabelIdentifier kProbeMeshLabel = kMemRenderer;
const MemLabelIdentifier kProbeListLabel = kMemGI;

// These are the values the occlusion reader also fills in for entries the data lacks: no light,
// full visibility, no channel.
LightProbeOcclusion UnoccludedProbe()
{
    LightProbeOcclusion entry;
    for (int i = 0; i < kLightProbeOcclusionCapacity; ++i)
    {
        entry.occlusionIDs[i] = -1;
        entry.occlusion[i] = 1.0f;
        entry.channels[i] = -1;
    }
    return entry;
}
}

LightProbes::LightProbes(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Data(kProbeMeshLabel, kProbeListLabel), m_BakedCoefficients(kProbeMeshLabel),
      m_BakedLightOcclusion(kProbeMeshLabel), m_CellCorners(kProbeMeshLabel)
{
}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Data);
    TRANSFER_WITH_FLAGS(m_BakedCoefficients, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_BakedLightOcclusion, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
        ValidateAfterRead();
    NotifyChanged();
}

IMPLEMENT_TRANSFERS(LightProbes)

void LightProbes::ValidateAfterRead()
{
    const LightProbeSetProblem problem = ValidateLightProbeSet(m_Data, m_BakedCoefficients.size(), m_BakedLightOcclusion.size());
    if (problem != LightProbeSetProblem::kNone)
    {
        ErrorStringFormat("The light probe set '%s' is damaged (%s) and is used without probes.", GetName(), DescribeLightProbeSetProblem(problem));
        // One bad index drops all the stored arrays together. Emptying only some would leave
        // lengths that no longer agree with the position count.
        m_Data.Clear();
        m_BakedCoefficients.clear_dealloc();
        m_BakedLightOcclusion.clear_dealloc();
    }
    // Runs for damaged sets as well, where it empties the corners left from an earlier read.
    RebuildCellCorners();
}

// Copies just the four probe indices of each cell, 16 bytes out of 80, into the array that
// contexts blend from. It has to run again whenever the cells change, or the walk's cell index
// would pick the wrong corners.
void LightProbes::RebuildCellCorners()
{
    const dynamic_array<Tetrahedron>& cells = m_Data.m_Tetrahedralization.m_Tetrahedra;
    m_CellCorners.resize_uninitialized(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        memcpy(m_CellCorners[i].indices, cells[i].indices, sizeof(m_CellCorners[i].indices));
}

void LightProbes::NotifyChanged()
{
    GetGlobalCallbacks().didChangeLightProbes.Invoke();
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int32_t count)
{
    // A negative count is treated as zero and leaves the array empty.
    m_BakedCoefficients.assign(coefficients, coefficients + std::max(count, 0));
    NotifyChanged();
}

// Zeroes the values but keeps the array's length, so it still matches the probes.
void LightProbes::ClearBakedCoefficients()
{
    for (SphericalHarmonicsL2& probe : m_BakedCoefficients)
        probe.Clear();
    NotifyChanged();
}

void LightProbes::SetBakedLightOcclusion(const LightProbeOcclusion* occlusion, int32_t count)
{
    m_BakedLightOcclusion.assign(occlusion, occlusion + std::max(count, 0));
    NotifyChanged();
}

void LightProbes::ResetBakedLightOcclusion()
{
    const LightProbeOcclusion unoccluded = UnoccludedProbe();
    for (LightProbeOcclusion& entry : m_BakedLightOcclusion)
        entry = unoccluded;
    NotifyChanged();
}

// Keeps the caller's pointer without copying, so the array must outlive its use here. Null
// detaches the current array. A length other than the probe count is refused before anything
// changes.
bool LightProbes::SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients)
{
    if (coefficients != nullptr && coefficients->size() != size_t(GetCount()))
        return false;
    // Render jobs may still be reading the old array.
    GfxDeviceFinishPendingJobs();
    m_RealtimeCoefficients = coefficients;
    NotifyChanged();
    return true;
}

ProbeSetRange LightProbes::GetProbeSetRange(const Hash128& hash) const
{
    const int32_t* index = m_Data.FindNonTetrahedralizedProbeSet(hash);
    // An unknown hash and an index outside the probe sets both give offset -1 and size 0, which
    // callers can tell from an empty set at offset 0.
    if (index == nullptr || *index < 0 || size_t(*index) >= m_Data.m_ProbeSets.size())
        return {-1, 0};
    const ProbeSetIndex& set = m_Data.m_ProbeSets[size_t(*index)];
    return {set.m_Offset, set.m_Size};
}
