#pragma once
// The lens-distortion pass for providers that describe a distortion grid instead of correcting
// the image themselves: one grid mesh per eye, each covering its half of the target, drawn with
// the eye texture through the built-in distortion shader. Owned by the eye-texture manager.
// Main thread.
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class Mesh;
class RenderTexture;
class Shader;
struct VRDeviceCallbacks;

// A provider's grid is bounded per side: fewer than 2 points make no cell, and the cap keeps the
// vertex and index arrays far from any overflow.
const uint32_t kVRDistortionGridMin = 2;
const uint32_t kVRDistortionGridMax = 256;
const uint32_t kVRDistortionGridDefault = 40;

class VRDistortionPass
{
public:
    VRDistortionPass() = default;
    ~VRDistortionPass();
    VRDistortionPass(const VRDistortionPass&) = delete;
    VRDistortionPass& operator=(const VRDistortionPass&) = delete;

    // Finds the shader, makes the material and (re)builds the meshes the provider asks for.
    void Update(const VRDeviceCallbacks& callbacks);
    void Draw(RenderTexture* left, RenderTexture* right, RenderTexture* target);

    Mesh* GetMesh(int32_t eye) const;

private:
    // Fills the eye's mesh from the provider; false (the mesh left empty) for a grid it cannot use.
    bool BuildMesh(const VRDeviceCallbacks& callbacks, int32_t eye, Mesh& mesh);
    Mesh* NewEyeMesh(const VRDeviceCallbacks& callbacks, int32_t eye);

    Shader* m_Shader = nullptr;
    InstanceID m_Material = kInstanceIDNone;
    InstanceID m_Meshes[2] = {kInstanceIDNone, kInstanceIDNone};
};

// The grid a provider's columns or rows value stands for: 40 for 0, else clamped to the bounds.
uint32_t VRDistortionGridSide(uint32_t value);
