#pragma once
// Drawing eye images with textured quads through the built-in blit materials: two eye textures
// side by side into one target, one rectangle of a texture into a rectangle of a target, and the
// fitting of an eye rectangle and a target rectangle to one pixel aspect. Each draw binds its
// target, puts the device's matrices back afterwards and leaves "_MainTex" empty. Main thread.
#include <cstdint>
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

class RenderTexture;
class Texture;

enum VRBlitMaterialKind : int32_t
{
    kVRBlitPlain = 0,
    kVRBlitArraySlice = 1,
};

// Binds the target (null: the back buffer) with one slice (-1: all) and a viewport over all of it.
void BindEyeBlitTarget(RenderTexture* target, int32_t depthSlice);

// Left into the left half of the target (null: the back buffer), right into the right half.
void BlitEyesSideBySide(Texture* left, Texture* right, RenderTexture* target);

struct VRBlitRectRequest
{
    Texture* texture = nullptr;
    Vector2f sourceMin = Vector2f(0.0f, 0.0f);
    Vector2f sourceMax = Vector2f(1.0f, 1.0f);
    RenderTexture* target = nullptr;
    Vector2f destinationMin = Vector2f(0.0f, 0.0f);
    Vector2f destinationMax = Vector2f(1.0f, 1.0f);
    // The slice the array-slice material samples.
    float slice = 0.0f;
    // The target's slice to bind; -1 binds all.
    float targetDepthSlice = 0.0f;
    // Draws the source upside down.
    bool flip = false;
    int32_t material = kVRBlitPlain;
};
void BlitRect(const VRBlitRectRequest& request);

struct VRFittedRects
{
    Vector2f sourceMin, sourceMax;
    Vector2f destinationMin, destinationMax;
    // Half the destination rectangle's final width and height.
    Vector2f halfDestinationSize;
};
// Mode 1 letterboxes (shrinks the destination), any other mode crops (shrinks the source); the
// shrunk rectangle keeps its centre. Sizes are pixels, rectangles normalised.
VRFittedRects FitRects(Vector2f sourceSize, const Rectf& source, Vector2f destinationSize, const Rectf& destination, int32_t mode);
