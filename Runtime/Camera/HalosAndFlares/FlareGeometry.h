#pragma once
// The quads of one drawn flare: each element of its `Flare` becomes a textured quad centred on
// the line from the source through the screen centre, coloured by the element, the source and the
// flare's brightness, and cut from the atlas by the flare's texture layout. Written by geometry
// jobs; everything a job reads is in its record.
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

struct FlareElement;

const uint32_t kFlareVertexStride = 24;
const uint32_t kFlareVerticesPerElement = 4;
// Quads one draw of 16-bit indices can reach.
const uint32_t kMaxFlareQuadsPerDraw = 16384;

struct FlareDrawRecord
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    // The entry's brightness times the camera's fade.
    float intensity;
    ColorRGBAf sourceColor;
    int32_t textureLayout;
    float fogDensity;
    // Where a directional source is drawn: twice the near clip distance.
    float directionalDistance;
    Vector3f position;
    float halfTexelX, halfTexelY;
    const FlareElement* elements;
    uint32_t elementCount;
    bool directional;
    bool useFog;
    // World-space quads facing the camera instead of camera-space quads.
    bool stereo;
    bool linearColorSpace;
    bool swapRedBlue;
};

// An atlas rectangle in image coordinates: x to the right, y downward from the top edge, 0..1.
struct FlareImageRect
{
    float x0, x1, y0, y1;
};

// The rectangle of image k in a layout: 0 one large image over the top half and four small
// ones below; 1 one large, two medium and eight small; any other L a grid of L - 1 cells per row
// and column (a grid below one cell counts as one). An index beyond the layout's images is
// clamped to its last image.
FlareImageRect GetFlareImageRect(int32_t layout, uint32_t image, float halfTexelX, float halfTexelY);
// The sRGB curve from linear to gamma, 1 kept exactly and values above 1 raised to 1/2.2.
float FlareLinearToGamma(float value);
// Writes 4 vertices of 24 bytes per element, in element order.
void WriteFlareVertices(const FlareDrawRecord& record, void* vertices);
