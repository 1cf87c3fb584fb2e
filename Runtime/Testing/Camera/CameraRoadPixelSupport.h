#pragma once
// What the pixel tests that draw scenes through the render manager and the camera road share: the
// GL device over Mesa's software renderer on its 64 x 64 EGL surface, a packed colour shader, unit
// cubes and cameras of field of view 60 looking along +z. Use inside a child process (RunInChild):
// the device, the capabilities and the context module are process-wide.
#include <cstdint>

class Camera;
class GameObject;
class Material;
class MeshRenderer;
class GfxDevice;
class GfxDeviceGLES;
class Mesh;
class Shader;
struct ColorRGBAf;

namespace roadpixels
{
extern const int kSize;
// The cameras' background, as a byte in each of red, green and blue.
extern const int kClearByte;

// A shader of one pass that every camera draws (light mode "Always"), writing the material's "_Color", or with
// `fade` the node's "tovan_LODFade".x as red; null when it cannot be packed or read back.
Shader* LoadColourShader(bool fade);
// A unit cube around the origin, uploaded on first draw.
Mesh* NewUnitCube();
GameObject* NewGameObject(const char* name);
// A game object with a mesh filter holding `mesh` and a mesh renderer of one material, not yet
// active (its transform and renderer can be set first).
MeshRenderer* NewMeshRendererObject(const char* name, Mesh& mesh, Material& material);
// An active camera at `position` looking along +z, clearing to the background.
Camera* NewCamera(const float position[3]);
// One frame of every camera: the renderers' update, then the cameras with target textures and
// those of the screen.
void RenderFrame();

// Sets up what the road needs (shaders, wiring, the screen of kSize, jobs), then runs the
// scenario on the device. Exit codes: 0 passed (or no pbuffer), 11 no device, 12 no screen, else
// the scenario's.
int RunOnEgl(int (*scenario)(GfxDeviceGLES&));
// The same with the device behind the threaded device client; 12 also when the client cannot be
// made.
int RunOnEglClient(int (*scenario)(GfxDevice&));
}
