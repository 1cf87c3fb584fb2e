// The wrapper's draw, dispatch and object-label calls. The indirect buffers bind through the
// buffer-binding mirror; everything else is one GL call.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// GL has no quads: their entry is never drawn (see TopologyModeOrRefuse).
const uint32_t kTopologyModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS};
// This count includes the empty quads slot, so a code below it must still be compared with
// kPrimitiveQuads before its entry is used.
const int32_t kTopologyCount = int32_t(sizeof(kTopologyModes) / sizeof(kTopologyModes[0]));

// False (logged) for quads and unknown codes: drawing them as points would draw garbage.
bool TopologyModeOrRefuse(int32_t topology, uint32_t& mode)
{
    // The table has six entries, so codes 0 to 5 pass the range test; a negative code is stopped
    // here before it could index in front of the table.
    if (topology < 0 || topology >= kTopologyCount || topology == kPrimitiveQuads)
    {
        ErrorStringFormat("OpenGL cannot draw primitive topology %d", topology);
        return false;
    }
    // mode is written only on success, so callers must return on false and not draw with the 0
    // they started from.
    mode = kTopologyModes[topology];
    return true;
}

bool HasInstancedDraws()
{
    return (GetGraphicsCapsForGLES(nullptr).shaderFeatureMask & 0x800u) != 0;
}

// GL declares these parameters as pointers but reads them as byte offsets while a buffer is bound:
// offset 96 becomes the pointer value 96, which is not an address. Where pointers have 32 bits the
// upper half of the offset is dropped, so it has to fit.
const void* IndexPointer(uint64_t byteOffset)
{
    return reinterpret_cast<const void*>(uintptr_t(byteOffset));
}
}

void GLFunctionsGLES::DrawArrays(int32_t topology, int32_t firstVertex, int32_t vertexCount, int32_t instanceCount)
{
    uint32_t mode = 0;
    if (!TopologyModeOrRefuse(topology, mode))
        return;
    // A program with tessellation stages accepts only patches, so the flag stored by UseProgram
    // replaces the mode. The topology is checked first all the same, so quads are refused even
    // then.
    if (state.programHasTessellation)
        mode = GL_PATCHES;
    // A count of 1 or less takes the plain call, and so does a larger count without instancing
    // support, which then draws the geometry once.
    if (instanceCount > 1 && HasInstancedDraws())
        gl.glDrawArraysInstanced(mode, firstVertex, vertexCount, instanceCount);
    else
        gl.glDrawArrays(mode, firstVertex, vertexCount);
}

// All four calls below read 16-bit indices, so indexByteOffset is twice the index position:
// starting at index 300 means offset 600. The index buffer is not bound here; the caller must have
// done it.
void GLFunctionsGLES::DrawElements(int32_t topology, uint64_t indexByteOffset, int32_t indexCount, int32_t baseVertex, int32_t instanceCount)
{
    uint32_t mode = 0;
    if (!TopologyModeOrRefuse(topology, mode))
        return;
    if (state.programHasTessellation)
        mode = GL_PATCHES;
    const bool instanced = instanceCount > 1 && HasInstancedDraws();
    const void* indices = IndexPointer(indexByteOffset);
    // Without base-vertex draws the caller has moved the attribute starts instead.
    if (baseVertex != 0 && GetGraphicsCapsForGLES(nullptr).gl.baseVertex)
    {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, indices, instanceCount, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, indices, baseVertex);
        // Without this return the calls below would draw the same geometry again, without the base
        // vertex.
        return;
    }
    if (instanced)
        gl.glDrawElementsInstanced(mode, indexCount, GL_UNSIGNED_SHORT, indices, instanceCount);
    else
        gl.glDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
}

void GLFunctionsGLES::DrawArraysTransformFeedback(int32_t topology, int32_t vertexCount)
{
    uint32_t mode = 0;
    if (!TopologyModeOrRefuse(topology, mode))
        return;
    // Feedback begins with the checked primitive type even when the draw itself uses GL_PATCHES,
    // so mode must not be overwritten here as it is in DrawArrays.
    gl.glBeginTransformFeedback(mode);
    gl.glDrawArrays(state.programHasTessellation ? GL_PATCHES : mode, 0, vertexCount);
    gl.glEndTransformFeedback();
}

void GLFunctionsGLES::DrawArraysIndirect(int32_t topology, uint32_t indirectBufferName, uint64_t byteOffset)
{
    uint32_t mode = 0;
    if (!TopologyModeOrRefuse(topology, mode))
        return;
    // GL reads the draw's counts from the buffer bound to the indirect target, so this has to come
    // before the draw.
    BindDrawIndirectBuffer(indirectBufferName);
    gl.glDrawArraysIndirect(mode, IndexPointer(byteOffset));
}

void GLFunctionsGLES::DrawElementsIndirect(int32_t topology, uint32_t indirectBufferName, uint64_t byteOffset)
{
    uint32_t mode = 0;
    if (!TopologyModeOrRefuse(topology, mode))
        return;
    BindDrawIndirectBuffer(indirectBufferName);
    // The offset locates the command record, not the indices; the first index is a field of that
    // record.
    gl.glDrawElementsIndirect(mode, GL_UNSIGNED_SHORT, IndexPointer(byteOffset));
}

// No memory barrier is issued here, so a caller that goes on to read what the shader wrote has to
// issue one.
void GLFunctionsGLES::DispatchCompute(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    gl.glDispatchCompute(groupsX, groupsY, groupsZ);
}

void GLFunctionsGLES::DispatchComputeIndirect(uint32_t indirectBufferName, uint64_t byteOffset)
{
    BindDispatchIndirectBuffer(indirectBufferName);
    gl.glDispatchComputeIndirect(GLintptr(byteOffset));
}

void GLFunctionsGLES::SetObjectLabel(int32_t objectKind, uint32_t name, const char* label)
{
    if (!GetGraphicsCapsForGLES(nullptr).gl.debugLabels)
        return;
    // Length 0 tells this entry point that the label ends in NUL.
    gl.glLabelObjectEXT(translationMaps->GetObjectLabelType(objectKind), name, 0, label);
}

void GLFunctionsGLES::GetObjectLabel(int32_t objectKind, uint32_t name, int32_t bufferSize, int32_t* lengthOut, char* label)
{
    // Without label support neither output is written, so the caller must give them usable values
    // beforehand.
    if (!GetGraphicsCapsForGLES(nullptr).gl.debugLabels)
        return;
    gl.glGetObjectLabelEXT(translationMaps->GetObjectLabelType(objectKind), name, bufferSize, lengthOut, label);
}
