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
