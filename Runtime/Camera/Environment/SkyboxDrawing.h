#pragma once
// Drawing a skybox material around a camera before its opaque geometry: the mesh sits at the
// camera's position, scaled far out, under a projection with an infinite far plane, so the sky
// is never clipped; skybox shaders see the sun as their main light and no probe lighting.
// Threads: main thread, on the calling thread's device.
#include <cstdint>

class Camera;
class GfxDevice;
class Material;
struct Matrix4x4f;

// The camera's cubemap rendering raises the counter for a capture and lowers it after; while it
// is raised the skybox's main light is black (the capture becomes the environment's lighting and
// must not count the sun twice).
void BeginSkyboxCubemapCapture();
void EndSkyboxCubemapCapture();
bool IsSkyboxCubemapCaptureInProgress();

// The material the camera clears with: its enabled Skybox component's material when it has one,
// else the scene's skybox material; null when neither.
Material* GetCameraSkyboxMaterial(Camera& camera);
// Draws the camera's skybox material, if any, when the camera clears with its skybox (the render
// loop's skybox step).
void RenderCameraSkybox(Camera* camera);

// A null material draws nothing. The device's world, view and projection matrices are restored.
void DrawSkybox(Material* material, Camera& camera);
// One cube face of an ambient capture around the origin: a six-sided material draws its pass for
// the face (faces 0 to 5 use passes 2, 3, 4, 5, 0, 1), any other material its whole sky.
void DrawSkyboxForCubeFace(Material& material, int face, GfxDevice& device);
// The main light built-ins ("_WorldSpaceLightPos0", "_LightColor0"), no per-vertex lights and a
// zero probe for the skybox draw.
void SetupSkyboxLighting(Camera& camera, GfxDevice& device);

// Turns the projection into one whose far plane lies at infinity: element (2, 2) becomes
// epsilon − 1, (2, 3) (epsilon − 2)·near and (3, 2) −1.
void MakeProjectionInfinite(Matrix4x4f& projection, float nearPlane, float epsilon);
