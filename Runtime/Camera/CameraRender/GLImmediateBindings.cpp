// Script calls of GL that draw immediate primitives and switch device state at once, on the
// calling thread's device, outside any command buffer.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// The script's primitive modes and the device's immediate primitives they become; -1: refused.
int32_t ImmediatePrimitiveOfMode(int32_t mode)
{
    // The two numberings differ: mode 4 becomes 0 and mode 7 becomes 2, while 3 and 6 are refused.
    // Since 0 is a valid result, a caller must test for a negative value and not for zero.
    switch (mode)
    {
        case 1: return 3;  // lines
        case 2: return 4;  // line strip
        case 4: return 0;  // triangles
        case 5: return 1;  // triangle strip
        case 7: return 2;  // quads
        default: return -1;
    }
}

// The pass result of the last SetPass is the vertex channel set (-1: every channel).
void GL_BeginInternal(int32_t mode)
{
    const int32_t primitive = ImmediatePrimitiveOfMode(mode);
    // Refused before the device is touched, so a bad mode leaves no primitive begun.
    if (primitive < 0)
        RaiseTovanException("Invalid mode for GL.Begin");
    // The cast turns -1 into 0xFFFFFFFF, a set with every bit on, which is how "every channel"
    // comes about. The record is read here, so the SetPass meant for these vertices must come
    // before Begin.
    GetGfxDevice().ImmediateBegin(primitive, uint32_t(GetLastSetPassRecord().passIndex));
}

void GL_End() { GetGfxDevice().ImmediateEnd(); }
// As usual in immediate mode, colour and texture coordinates are given before the vertex they
// belong to, and the vertices lie between Begin and End.
void GL_Vertex3(float x, float y, float z) { GetGfxDevice().ImmediateVertex(x, y, z); }
// The two-component forms fill the third coordinate with 0. These calls name no unit; the
// MultiTexCoord forms pass on one unit as given.
void GL_TexCoord2(float x, float y) { GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f); }
void GL_TexCoord3(float x, float y, float z) { GetGfxDevice().ImmediateTexCoordAll(x, y, z); }
void GL_MultiTexCoord2(int32_t unit, float x, float y) { GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f); }
void GL_MultiTexCoord3(int32_t unit, float x, float y, float z) { GetGfxDevice().ImmediateTexCoord(unit, x, y, z); }

// Same device call as GL_Vertex3, with the vector passed by address. As in the other pointer forms
// below, the null test comes before the first read, so a null raises a script exception and the
// device sees nothing.
void GL_Vertex(const Vector3f* v)
{
    RaiseNullReferenceIfNull(v);
    GetGfxDevice().ImmediateVertex(v->x, v->y, v->z);
}

// The vector's x, y, z and w carry red, green, blue and alpha, in the same order as in the clear
// call below.
void GL_Color(const Vector4f* c)
{
    RaiseNullReferenceIfNull(c);
    GetGfxDevice().ImmediateColor(c->x, c->y, c->z, c->w);
}

void GL_TexCoord(const Vector3f* v)
{
    RaiseNullReferenceIfNull(v);
    GetGfxDevice().ImmediateTexCoordAll(v->x, v->y, v->z);
}

void GL_MultiTexCoord(int32_t unit, const Vector3f* v)
{
    RaiseNullReferenceIfNull(v);
    GetGfxDevice().ImmediateTexCoord(unit, v->x, v->y, v->z);
}

// Sets the world matrix; no product is formed here, so of two calls in a row the second one's
// matrix stands.
void GL_MultMatrix(const Matrix4x4f* matrix)
{
    RaiseNullReferenceIfNull(matrix);
    GetGfxDevice().SetWorldMatrix(*matrix);
}

// Writes the view matrix alone, while the getter below reads view and world combined: the two
// agree only as long as the world matrix is the identity.
void GL_set_modelview(const Matrix4x4f* matrix)
{
    RaiseNullReferenceIfNull(matrix);
    GetGfxDevice().SetViewMatrix(*matrix);
}

void GL_get_modelview(Matrix4x4f* out)
{
    RaiseNullReferenceIfNull(out);
    *out = GetGfxDevice().GetWorldViewMatrix();
}

uint8_t GL_get_wireframe() { return GetGfxDevice().GetWireframe() ? 1 : 0; }
void GL_set_wireframe(uint8_t wire) { GetGfxDevice().SetWireframe(wire != 0); }
uint8_t GL_get_sRGBWrite() { return GetGfxDevice().GetSRGBWrite() ? 1 : 0; }
void GL_set_sRGBWrite(uint8_t enable) { GetGfxDevice().SetSRGBWrite(enable != 0); }
uint8_t GL_get_invertCulling() { return GetGfxDevice().GetInvertCulling() ? 1 : 0; }
// Two script names lead here, set_invertCulling and SetRevertBackfacing, so a change affects both.
void GL_set_invertCulling(uint8_t invert) { GetGfxDevice().SetInvertCulling(invert != 0); }
void GL_Flush() { GetGfxDevice().Flush(); }
void GL_RenderTargetBarrier() { GetGfxDevice().RenderTargetBarrier(); }

// Colour (1) when asked, depth and stencil (2 and 4) when asked; stencil 0.
void GL_Internal_Clear(uint8_t clearDepth, uint8_t clearColor, const Vector4f* color, float depth)
{
    // The colour must be given even when only depth is cleared, because it is read in either case.
    RaiseNullReferenceIfNull(color);
    // Both requests give 1 | 6 = 7, depth alone gives 6. Depth and stencil go together; a script
    // cannot clear one of them by itself through this call.
    const uint32_t flags = (clearColor != 0 ? 1u : 0u) | (clearDepth != 0 ? 6u : 0u);
    const float rgba[4] = {color->x, color->y, color->z, color->w};
    ClearRenderTarget(flags, rgba, 0, depth);
}

// A script's address handed to the render thread would be called blindly: until the player can
// tell addresses inside the plug-ins it loaded, no callback is called, and the refusal is said once.
void RefusePluginEvent()
{
    // One flag serves both entry points and stays set for the rest of the run, so the message
    // appears once in total, not once per call form.
    static bool s_Reported = false;
    if (s_Reported)
        return;
    // Set before the message is written, so a log handler that ends up here again returns at once.
    s_Reported = true;
    ErrorString("GL.IssuePluginEvent: plug-in render events are not supported by this player; the event was ignored");
}

void GL_IssuePluginEvent(int32_t) { RefusePluginEvent(); }
// The address is left unnamed and is never read or kept. Both forms stay in the table so that the
// script calls still find a function.
void GL_IssuePluginEventInternal(void*, int32_t) { RefusePluginEvent(); }

// The script name is given apart from the function because they often differ:
// "INTERNAL_CALL_Vertex" leads to GL_Vertex. The cast hides the signature from the compiler, so
// each function must be matched to its script declaration by hand.
#define GL_CALL(name, function) {"TovanEngine.GL::" name, reinterpret_cast<const void*>(function)}
const InternalCallEntry kGLImmediateCalls[] = {
    GL_CALL("BeginInternal", GL_BeginInternal),
    GL_CALL("End", GL_End),
    GL_CALL("Vertex3", GL_Vertex3),
    GL_CALL("INTERNAL_CALL_Vertex", GL_Vertex),
    GL_CALL("INTERNAL_CALL_Color", GL_Color),
    GL_CALL("TexCoord2", GL_TexCoord2),
    GL_CALL("TexCoord3", GL_TexCoord3),
    GL_CALL("INTERNAL_CALL_TexCoord", GL_TexCoord),
    GL_CALL("MultiTexCoord2", GL_MultiTexCoord2),
    GL_CALL("MultiTexCoord3", GL_MultiTexCoord3),
    GL_CALL("INTERNAL_CALL_MultiTexCoord", GL_MultiTexCoord),
    GL_CALL("INTERNAL_CALL_MultMatrix", GL_MultMatrix),
    GL_CALL("INTERNAL_set_modelview", GL_set_modelview),
    GL_CALL("INTERNAL_get_modelview", GL_get_modelview),
    GL_CALL("get_wireframe", GL_get_wireframe),
    GL_CALL("set_wireframe", GL_set_wireframe),
    GL_CALL("get_sRGBWrite", GL_get_sRGBWrite),
    GL_CALL("set_sRGBWrite", GL_set_sRGBWrite),
    GL_CALL("get_invertCulling", GL_get_invertCulling),
    GL_CALL("set_invertCulling", GL_set_invertCulling),
    GL_CALL("SetRevertBackfacing", GL_set_invertCulling),
    GL_CALL("Flush", GL_Flush),
    GL_CALL("RenderTargetBarrier", GL_RenderTargetBarrier),
    GL_CALL("INTERNAL_CALL_Internal_Clear", GL_Internal_Clear),
    GL_CALL("IssuePluginEvent", GL_IssuePluginEvent),
    GL_CALL("IssuePluginEventInternal", GL_IssuePluginEventInternal),
    {nullptr, nullptr},
};
#undef GL_CALL
}

// Registers only this half of the GL class; the matrix calls have their own table and
// RegisterGLMatrixBindings.
void RegisterGLImmediateBindings()
{
    RegisterInternalCallBlock(kGLImmediateCalls);
}
