#pragma once
// The device matrix calls that scripts make outside command buffers: saving and restoring the
// view, world and projection matrices on the process-wide stacks, and loading the common
// projections. They act at once on the device given (the calling thread's).
#include "Runtime/Math/Matrix4x4f.h"

class Camera;
class GfxDevice;

void ScriptPushMatrix(GfxDevice& device);
// Pops the three stacks, then sets projection, view and world from the tops, even when a stack
// was already at its bottom (the pop is then logged and refused).
void ScriptPopMatrix(GfxDevice& device);
// The device forgets its cached state; its matrices survive the call.
void ScriptInvalidateState(GfxDevice& device);
// Projection (0, 1, 0, 1, -1, 100) and an identity view.
void ScriptLoadOrtho(GfxDevice& device);
// A projection over the camera's pixel viewport and an identity view; nothing without a camera.
void ScriptLoadPixelMatrix(GfxDevice& device, const Camera* currentCamera);
void ScriptLoadPixelMatrixArgs(GfxDevice& device, float left, float right, float bottom, float top);
// The view becomes the identity; world and projection stay.
void ScriptLoadIdentity(GfxDevice& device);
void ScriptLoadProjectionMatrix(GfxDevice& device, const Matrix4x4f& projection);
