/*
 * Keeps one set of cooking settings and forwards mesh requests to the free cooking functions.
 * Settings are checked both at creation and on replacement, so the stored ones are valid whenever
 * a mesh is cooked.
 */
#include "External/PhysicsKit/Cooking.h"

#include <cmath>
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"

namespace pk
{
bool CookingParams::isValid() const
{
    // Infinity would pass the lower bounds, hence the separate finite tests.
    return std::isfinite(skinWidth) && skinWidth >= 0.0f && std::isfinite(areaTestEpsilon) && areaTestEpsilon >= 0.0f &&
           std::isfinite(meshWeldTolerance) && meshWeldTolerance >= 0.0f && std::isfinite(meshSizePerformanceTradeOff) &&
           meshSizePerformanceTradeOff >= 0.0f && meshSizePerformanceTradeOff <= 1.0f;
}

void Cooking::setParams(const CookingParams& params)
{
    PK_CHECK_PARAM(params.isValid(), "Cooking::setParams");
    m_Params = params;
}

bool Cooking::cookConvexMesh(const Vec3* points, uint32_t pointCount, uint32_t flags, OutputStream& stream) const
{
    PK_CALL_LOG("Cooking::cookConvexMesh(flags %u, skin width %g)", flags, m_Params.skinWidth);
    // With the bits 4 and 8, only 4 and 12 pass: 8 alone lacks the required bit, and 20 carries an
    // unknown one.
    PK_CHECK_PARAM_RETURN((flags & kConvexComputeConvex) != 0 && (flags & ~uint32_t(kConvexComputeConvex | kConvexInflateConvex)) == 0,
                          "Cooking::cookConvexMesh", false);
    ConvexMeshDesc desc;
    desc.points = points;
    desc.pointCount = pointCount;
    desc.inflate = (flags & kConvexInflateConvex) != 0;
    // Set in every case, but it only takes effect when inflate is true and the width is above
    // zero.
    desc.inflation = m_Params.skinWidth;
    // The qualifier is needed because the member of the same name hides the free function.
    return pk::cookConvexMesh(desc, stream);
}

bool Cooking::cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const { return pk::cookTriangleMesh(desc, stream); }

void Cooking::release() { kitDelete(this); }

Cooking* createCooking(uint32_t version, Foundation& foundation, const CookingParams& params)
{
    if (&foundation != getFoundation())
        return nullptr;
    // Either of two version numbers is accepted; any other is reported with the number the caller
    // passed.
    if (version != kKitVersion && version != kKitVersionCompatible)
    {
        foundation.report(kInvalidParameter, __FILE__, __LINE__, "createCooking: version mismatch (0x%08x)", version);
        return nullptr;
    }
    if (!params.isValid())
    {
        foundation.report(kInvalidParameter, __FILE__, __LINE__, "createCooking: invalid parameter");
        return nullptr;
    }
    return kitNew<Cooking>(params);
}
} // namespace pk
