#pragma once
// What the script class's internal calls do, apart from raising: the bindings resolve their
// arguments, call these and raise on the results.
#include <cstdint>

class LightProbes;
class Renderer;
struct SphericalHarmonicsL2;
struct Vector3f;

extern const char kBakedProbesCountMessage[];

enum class BakedProbesAssignment
{
    kAssigned,
    // Not one entry per probe: nothing changed.
    kWrongCount,
};
[[nodiscard]] BakedProbesAssignment AssignBakedProbesFromScript(LightProbes& set, const SphericalHarmonicsL2* probes, int32_t count);

// The probe lighting at a position as render nodes get it: the current set's probes blended by
// the walk (started at the renderer's last cell when there is a renderer), or the ambient probe
// without a mesh.
void GetInterpolatedLightProbe(const Vector3f& position, const Renderer* renderer, SphericalHarmonicsL2& out);
