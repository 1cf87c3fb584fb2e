#pragma once
// A script's request to draw a mesh this frame: turned into a one-frame mesh renderer that the
// cameras then cull and draw like any other.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

class Camera;
class Mesh;
class MeshIntermediateRenderer;
class ShaderPropertySheet;

// The argument record exactly as a script passes it.
struct ScriptDrawMeshArguments
{
    int32_t layer;
    int32_t subMesh;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchor;
    int32_t useLightProbes;
};

// The scene mask of draws that belong to no camera in particular.
const uint64_t kAllScenesCullingMask = 0x8000000000000000ull;

// Without a camera the renderer joins the global scene (every camera draws it), with one only
// that camera's scene. A non-zero probe anchor turns reflection probe usage fully on and anchors
// probes there. The block (may be null) is hashed and copied. Null when no renderer was made.
MeshIntermediateRenderer* SubmitScriptMeshDraw(const ScriptDrawMeshArguments& args, ShaderPropertySheet* block, int32_t materialID, Mesh& mesh,
                                               const Camera* camera);

// What a script's immediate mesh draw did.
enum class ScriptDrawMeshNowResult
{
    kDrawn,
    // No Material.SetPass yet, or the shader it set is gone.
    kNoSetPass,
    // The last Material.SetPass failed (its pass result is -1).
    kFailedSetPass,
};

// Draws `mesh` at once with the pass the last Material.SetPass applied, under `camera`'s view
// when there is a current camera; the device's view and world matrices are restored afterwards.
// Without a usable last pass it logs the matching error and draws nothing. Main thread.
ScriptDrawMeshNowResult DrawScriptMeshNow(Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix, int32_t transformType, Camera* camera);
