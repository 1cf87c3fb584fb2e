#pragma once
// The albedo and emission images the GI kit needs for each lit system, rendered on the graphics
// device: every object of the system is drawn with the Meta pass of each of its materials into a
// temporary render texture covering the unit square of the system's lightmap UV space (filled,
// then once more as wireframe so that thin triangles still cover their texels), read back, and
// optionally dilated and downsampled into the caller's buffer. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Transfer/InstanceID.h"

class ImageReference;
struct GIChartMap;

// One object to draw: a mesh renderer or a terrain.
struct MetaPassObject
{
    InstanceID instanceID;
    // Scale (x, y) and offset (z, w) into the system's lightmap UV space.
    Vector4f lightmapScaleOffset;
    // Terrains only: the base-map material's main-texture scale and offset.
    float textureScale[2];
    float textureOffset[2];
};
typedef dynamic_array<MetaPassObject> MetaPassObjectList;

enum GIRenderKind : int32_t
{
    kGIRenderAlbedo = 0,
    kGIRenderEmission = 1,
};

// What the Meta pass outputs and which objects are drawn.
enum GIMetaPassFlags : uint32_t
{
    kGIMetaOutputAlbedo = 1,
    kGIMetaOutputRealtimeEmission = 2,  // and in emission renders only realtime-emissive materials
    kGIMetaOutputBakedEmission = 4,     // and in emission renders only baked-emissive materials
    kGIMetaVertexControlX = 8,
};

// width x height texels of R, G, B, A bytes (albedo) or four halves (emission) into destination,
// post-processed when asked. Albedo fails with an error without a real graphics device.
bool RenderGIAlbedo(int32_t width, int32_t height, const MetaPassObjectList& objects, void* destination, int32_t downsampleSteps,
                    int32_t dilationPasses, uint32_t flags, bool postProcess, const GIChartMap* chartMap);
bool RenderGIEmission(int32_t width, int32_t height, const MetaPassObjectList& objects, void* destination, int32_t downsampleSteps,
                      int32_t dilationPasses, uint32_t flags, bool postProcess, const GIChartMap* chartMap);

// Into an image whose size and format the caller has set; true when the read-back succeeded.
bool RenderMetaPassToImage(int32_t kind, const MetaPassObjectList& objects, uint32_t flags, ImageReference& image, bool rotateToRGBA);
class Image;
bool RenderMetaPassToImageResized(int32_t kind, int32_t width, int32_t height, const MetaPassObjectList& objects, uint32_t flags, Image& image,
                                  bool rotateToRGBA);
// Draws into the current target; the caller has set up target and matrices.
void DrawMetaPassObjects(uint32_t flags, const MetaPassObjectList& objects, int32_t kind);

// The Meta pass's global properties; names registered once.
void InitializeMetaPassPropertyNames();
