// Script calls of GL that save, restore and load the device matrices, on the calling thread's
// device.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRender/ScriptMatrixCalls.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// These calls only pick the device and forward; the matrix work is done by the Script...
// functions, which take the device as an argument.
void GL_PushMatrix() { ScriptPushMatrix(GetGfxDevice()); }
void GL_PopMatrix() { ScriptPopMatrix(GetGfxDevice()); }
void GL_InvalidateState() { ScriptInvalidateState(GetGfxDevice()); }
void GL_LoadOrtho() { ScriptLoadOrtho(GetGfxDevice()); }
// The camera is looked up at the time of the call and may be null when none is rendering, so it is
// passed on as a pointer.
void GL_LoadPixelMatrix() { ScriptLoadPixelMatrix(GetGfxDevice(), RenderManagerGetCurrentCamera()); }
// The edges come from the script, so this form needs no camera.
void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top) { ScriptLoadPixelMatrixArgs(GetGfxDevice(), left, right, bottom, top); }
void GL_LoadIdentity() { ScriptLoadIdentity(GetGfxDevice()); }

void GL_LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    // Must come before the call, which takes the matrix by reference and would dereference a null.
    RaiseNullReferenceIfNull(matrix);
    ScriptLoadProjectionMatrix(GetGfxDevice(), *matrix);
}

#define GL_CALL(name, function) {"TovanEngine.GL::" name, reinterpret_cast<const void*>(function)}
// The null pair ends the table, so entries are added above it.
const InternalCallEntry kGLMatrixCalls[] = {
    GL_CALL("PushMatrix", GL_PushMatrix),
    GL_CALL("PopMatrix", GL_PopMatrix),
    GL_CALL("InvalidateState", GL_InvalidateState),
    GL_CALL("LoadOrtho", GL_LoadOrtho),
    GL_CALL("LoadPixelMatrix", GL_LoadPixelMatrix),
    GL_CALL("LoadPixelMatrixArgs", GL_LoadPixelMatrixArgs),
    GL_CALL("LoadIdentity", GL_LoadIdentity),
    GL_CALL("INTERNAL_CALL_LoadProjectionMatrix", GL_LoadProjectionMatrix),
    {nullptr, nullptr},
};
#undef GL_CALL
}

void RegisterGLMatrixBindings()
{
    RegisterInternalCallBlock(kGLMatrixCalls);
}
