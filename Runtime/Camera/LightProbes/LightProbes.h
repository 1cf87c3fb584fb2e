#pragma once
// The asset holding a scene's baked light probes: positions and the tetrahedral mesh
// (LightProbeData), the baked lighting of every probe and its baked occlusion towards up to four
// lights. Made offline and only read, queried and lightly edited here; one set is the scene's
// current one (CurrentLightProbes.h).
//
// Every read of a set is validated (LightProbeSetValidation.h): a damaged set logs one error and
// is kept empty, so that consumers fall back to the ambient probe instead of reading outside the
// arrays. Each change, and the end of every transfer, invokes the didChangeLightProbes callbacks.
//
// Main thread only. Render jobs read the arrays while a frame is prepared; only the realtime
// coefficients wait for the device's pending jobs before they change.
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/LightProbes/LightProbeData.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/NamedObject.h"

// A probe's baked occlusion towards up to four lights: light indices (-1 for none), occlusion
// (1 when unoccluded) and shadow-mask channels (-1 for none). The render-node probe code reads the
// same record.
typedef ProbeOcclusionRecord LightProbeOcclusion;
const int kLightProbeOcclusionCapacity = 4;

struct ProbeSetRange
{
    int32_t offset;
    int32_t size;
};

class LightProbes : public NamedObject
{
    DECLARE_OBJECT_CLASS(LightProbes, NamedObject)
public:
    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode);

    int32_t GetCount() const { return m_Data.GetProbeCount(); }
    int32_t GetCellCount() const { return int32_t(m_Data.m_Tetrahedralization.m_Tetrahedra.size()); }
    const LightProbeData& GetData() const { return m_Data; }
    // For tools that author a set: the probes and cells; the coefficients go through their setters.
    LightProbeData& GetDataForEditing() { return m_Data; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const dynamic_array<LightProbeOcclusion>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    // The probe indices of every cell, in the form the render-node probe code blends by.
    const dynamic_array<LightProbeTetrahedron>& GetCellCorners() const { return m_CellCorners; }
    // Null unless the realtime lighting supplies coefficients (one per probe; not owned).
    const dynamic_array<SphericalHarmonicsL2>* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    void SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int32_t count);
    // Zeroes every coefficient; the length stays.
    void ClearBakedCoefficients();
    void SetBakedLightOcclusion(const LightProbeOcclusion* occlusion, int32_t count);
    // Every probe: no lights (-1), unoccluded (1), no shadow-mask channels (-1).
    void ResetBakedLightOcclusion();
    // Null always removes them; an array is taken only when it has one entry per probe (false and
    // no change otherwise). The array stays the caller's and must live while it is set.
    bool SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients);
    // The range of a probe set kept outside the mesh; {-1, 0} for an unknown hash.
    ProbeSetRange GetProbeSetRange(const Hash128& hash) const;

private:
    // After a read: the set as read when it passes the checks, else empty after one error.
    void ValidateAfterRead();
    void RebuildCellCorners();
    void NotifyChanged();

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion;
    dynamic_array<LightProbeTetrahedron> m_CellCorners;
    const dynamic_array<SphericalHarmonicsL2>* m_RealtimeCoefficients = nullptr;
};
