#pragma once
// Where the renderer-crowd benchmark scene puts its cubes and lights, for the builder that writes
// the scene and the raw OpenGL loop that issues the same draws. No engine types: both include it.
namespace crowdlayout
{
// The first frame's cube plus this many small cubes: 1,000 renderers.
constexpr int kCrowdCubes = 999;
// Cubes per row and per column of each layer: a 10 × 10 × 10 grid whose first cell is left
// to the first frame's cube at the origin.
constexpr int kGridSide = 10;
constexpr float kCubeSize = 0.12f;
constexpr float kSpacing = 0.3f;
// The first frame's directional light plus this many point lights: 8 lights.
constexpr int kPointLights = 7;
constexpr float kPointLightRange = 1.5f;
constexpr float kPointLightIntensity = 1.0f;

// The centre of crowd cube `index` (0 .. kCrowdCubes - 1): grid cells 1 .. 999, centred on the origin.
inline void CubeCentre(int index, float out[3])
{
    const int cell = index + 1;
    const float offset = 0.5f * kSpacing * float(kGridSide - 1);
    out[0] = kSpacing * float(cell % kGridSide) - offset;
    out[1] = kSpacing * float(cell / kGridSide % kGridSide) - offset;
    out[2] = kSpacing * float(cell / (kGridSide * kGridSide)) - offset;
}

// Point light `index` (0 .. kPointLights - 1) on a ring around the grid.
inline void PointLightPosition(int index, float out[3])
{
    // Seven points evenly on the ring (cosine and sine of 2 pi k / 7).
    static const float kCos[kPointLights] = {1.0f, 0.6234898f, -0.2225209f, -0.9009689f, -0.9009689f, -0.2225209f, 0.6234898f};
    static const float kSin[kPointLights] = {0.0f, 0.7818315f, 0.9749279f, 0.4338837f, -0.4338837f, -0.9749279f, -0.7818315f};
    out[0] = 1.8f * kCos[index];
    out[1] = 0.5f;
    out[2] = 1.8f * kSin[index];
}
}
