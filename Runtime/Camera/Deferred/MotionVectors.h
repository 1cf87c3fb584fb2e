#pragma once
// The camera motion vectors texture: after the opaque objects and the skybox, a screen-sized
// texture of two half floats holds each pixel's screen-space motion since the last frame. A
// full-screen pass writes the motion the camera alone causes (from this and last frame's
// view-projection); objects that moved, deform or ask for it are then drawn over it with their
// own motion. Main thread.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

class Camera;
class ForwardRenderLoop;
class Material;
class Shader;
class ShaderPass;
class SharedMaterialData;

// What one object is drawn with.
struct MotionVectorRecord
{
    SharedMaterialData* material;
    Shader* shader;
    ShaderPass* pass;
    int32_t passIndex;
    // Index of the object in the loop's opaque list.
    uint32_t entry;
    Matrix4x4f previousVP;
    Matrix4x4f previousM;
    Matrix4x4f nonJitteredVP;
};

// The whole pass for the loop's camera; nothing happens (and the stored view-projection stays)
// unless the camera asks for motion vectors and depth and the device and shader support them.
void RenderMotionVectors(ForwardRenderLoop& loop);

// The device form of the camera's non-jittered projection times its view matrix.
void CalculateNonJitteredViewProjection(Matrix4x4f& out, Camera& camera);

// Forgets the cached built-in material (engine clean-up, tests).
void ResetMotionVectorsMaterial();
