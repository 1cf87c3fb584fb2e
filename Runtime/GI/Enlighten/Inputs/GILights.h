#pragma once
// Engine lights as the GI kit's input lights: the record each kit light type takes (position,
// direction, colour, range, cone angles and the falloff table's address), and the command that
// hands it to the kit worker. A command holds a reference to the light's falloff table from the
// moment it is built until it is destroyed, after the kit has copied the table, so a light that
// dies while its command waits in the ring leaves the table alive for the command thread.
#include <cstdint>
#include "External/GIKit/EnlightenThreads.h"
#include "External/GIKit/GeoBase.h"
#include "Runtime/Core/Hash/Hash128.h"

struct FalloffKitRecord;
class SharedFalloffTable;
struct SharedLightData;
namespace Enlighten
{
class MultithreadCpuUpdateManager;
}

// Kit light types.
enum GIKitLightType : int32_t
{
    kGIKitLightSpot = 0,
    kGIKitLightPoint = 1,
    kGIKitLightDirectional = 2,
};

struct GIPointLightRecord
{
    int32_t type;
    uint8_t flag;
    uint8_t padding[3];
    uint64_t reserved;
    float position[4];
    float colour[4];
    int32_t zero;
    float range;
    const FalloffKitRecord* falloff;
};
static_assert(sizeof(GIPointLightRecord) == 64, "the kit's point light record");

struct GIDirectionalLightRecord
{
    int32_t type;
    uint8_t flag;
    uint8_t padding[3];
    uint64_t reserved;
    float direction[4];
    float colour[4];
    int32_t minusOne;
    uint8_t unused[12];
};
static_assert(sizeof(GIDirectionalLightRecord) == 64, "the kit's directional light record");

struct GISpotLightRecord
{
    int32_t type;
    uint8_t flag;
    uint8_t padding[3];
    uint64_t reserved;
    float position[4];
    float direction[4];
    float colour[4];
    int32_t zero;
    float range;
    float coneAngle;
    float innerAngle;
    const FalloffKitRecord* falloff;
    uint8_t unused[8];
};
static_assert(sizeof(GISpotLightRecord) == 96, "the kit's spot light record");

// One light for the kit: the record, the light's id, two flags and two values. Executing it sets
// the light on the kit worker; destroying it releases its falloff reference.
template<class Record>
class GILightCommand final : public Enlighten::Command
{
public:
    GILightCommand(Enlighten::MultithreadCpuUpdateManager* manager, const Hash128& id, const Record& record, SharedFalloffTable* falloff);
    ~GILightCommand() override;
    GILightCommand(const GILightCommand&) = delete;
    GILightCommand& operator=(const GILightCommand&) = delete;
    void Execute() override;

    Record record;
    Geo::GeoGuid id;
    uint8_t flags[2];
    int32_t values[2];

private:
    Enlighten::MultithreadCpuUpdateManager* m_Manager;
    SharedFalloffTable* m_Falloff;
};
typedef GILightCommand<GIPointLightRecord> GIPointLightCommand;
typedef GILightCommand<GIDirectionalLightRecord> GIDirectionalLightCommand;
typedef GILightCommand<GISpotLightRecord> GISpotLightCommand;

// The light's colour as the kit takes it: with linear intensity, bounce x final colour; otherwise
// each of r, g, b is the linearised c x intensity x bounce and alpha a x intensity x bounce.
void ComputeGILightColour(const SharedLightData& light, bool linearIntensity, float colour[4]);
// Full cone and inner angle in radians for a spot angle in degrees.
void ComputeGISpotAngles(float spotAngle, float& coneAngle, float& innerAngle);

// The record of the light's kit type (the light is of that type).
void FillGILightRecord(const SharedLightData& light, bool linearIntensity, GIPointLightRecord& record);
void FillGILightRecord(const SharedLightData& light, bool linearIntensity, GIDirectionalLightRecord& record);
void FillGILightRecord(const SharedLightData& light, bool linearIntensity, GISpotLightRecord& record);

// Queues (or, without a worker, executes) the light's command. False without a manager, for area
// and unknown light types, and for a bounce intensity of exactly 0.
bool SendLightToGI(const Hash128& id, const SharedLightData& light, Enlighten::MultithreadCpuUpdateManager* manager);
