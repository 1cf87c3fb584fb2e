#pragma once
// The skybox drawn into the six faces of a cube through a 90-degree camera at the origin, each face
// read back for the caller: the ambient probe and the realtime GI environment both capture the sky
// this way and differ only in the face size and in what they make of each face.
#include "Runtime/Image/TextureFormat.h"

class Image;
struct Vector3f;
class Material;

struct SkyboxCubeFace
{
    int face;
    // Rows top first on every device. RGBAFloat where the device renders half floats, otherwise
    // the caller's 8-bit format.
    const Image& image;
    bool floatFace;
    // The face's values are gamma-encoded: the target converted to sRGB or the project is in gamma.
    bool gammaSource;
    // False when the read-back failed: the image then keeps what it held.
    bool read;
};

// The direction the sky's light comes from: the scene's sun, or -Z without one.
Vector3f GetSkyboxSunDirection();

using SkyboxCubeFaceCallback = void (*)(const SkyboxCubeFace& face, void* userData);

// Renders each face size pixels square into a temporary target and hands it to the callback, with
// the sun direction above as the sky's light. A frame is begun when none is open; the
// active render target, viewport, matrices and culling are as before afterwards. False when the
// device or a target is missing; nothing is then handed over.
bool CaptureSkyboxCubeFaces(Material& skybox, int size, TextureFormat eightBitFormat, SkyboxCubeFaceCallback callback, void* userData);
