#pragma once
// A cooking object: the settings under which meshes are cooked into the kit's bytes. A hull's
// inflation is the skin width of the settings in force when it is cooked; the other settings are
// kept and answered, as the library has nothing they would steer.
#include <cstdint>
#include "External/PhysicsKit/CollisionMesh.h"

namespace pk
{
class Foundation;

// What a convex descriptor asks for: the hull of its points (always required: the kit takes no
// given polygons), its face planes moved outwards by the skin width.
enum ConvexFlag : uint32_t
{
    kConvexComputeConvex = 4,
    kConvexInflateConvex = 8,
};

struct CookingParams
{
    uint32_t targetPlatform = 0;
    float skinWidth = 0.025f;
    float areaTestEpsilon = 0.06f;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    uint32_t meshPreprocessFlags = 0;
    uint32_t meshCookingHint = 0;
    float meshWeldTolerance = 0.0f;
    float meshSizePerformanceTradeOff = 0.55f;

    bool isValid() const;
};

class Cooking
{
public:
    const CookingParams& getParams() const { return m_Params; }
    // Refused (reported) when a setting is out of range or not finite.
    void setParams(const CookingParams& params);
    // False, with a report, for flags without kConvexComputeConvex and as cookConvexMesh answers.
    [[nodiscard]] bool cookConvexMesh(const Vec3* points, uint32_t pointCount, uint32_t flags, OutputStream& stream) const;
    [[nodiscard]] bool cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const;
    void release();

private:
    friend Cooking* createCooking(uint32_t, Foundation&, const CookingParams&);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    explicit Cooking(const CookingParams& params) : m_Params(params) {}
    ~Cooking() = default;

    CookingParams m_Params;
};

// Null, with a report, for another kit version, a foundation that is not the kit's or invalid
// settings.
Cooking* createCooking(uint32_t version, Foundation& foundation, const CookingParams& params);
} // namespace pk
