#pragma once
// What the GI inputs ask of terrains, which live in the terrain module above this library: the
// module fills these slots when it starts. Until it does they hold a null object that answers as a
// world without terrain (no object is a terrain, no material, no mesh).
#include <cstdint>
#include "Runtime/Math/Vector4f.h"

class Material;
class Mesh;
class Object;

struct GITerrainHooks
{
    // The object when its class is exactly the terrain's; null otherwise.
    Object* (*asTerrain)(Object* object);
    Material* (*getBaseMapMaterial)(Object* terrain);
    // The id of the property the base-map material samples its main texture by.
    int32_t (*getMainTexPropertyName)();
    // The unit quad in the terrain's lightmap space that the GI passes draw; null when it has none.
    Mesh* (*getGIQuadMesh)(Object* terrain);
    // The stored 16-bit index of that kind (0 baked, 1 realtime); 0xFFFF means none.
    int32_t (*getLightmapIndex)(Object* terrain, int32_t which);
    Vector4f (*getLightmapScaleOffset)(Object* terrain, int32_t which);
};
GITerrainHooks& GetGITerrainHooks();
