// The wrapper's framebuffer and renderbuffer calls. Framebuffers are named with the context that
// made them (FramebufferHandleGLES); the copies restore exactly the bindings they found.
#include <algorithm>
#include <cstdio>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// These two index state.framebuffers and are also the first argument of BindFramebuffer; Reset
// passes the same values as plain 0 and 1.
const int32_t kDrawFramebuffer = 0;
const int32_t kReadFramebuffer = 1;
// With this code the copies neither set a read buffer nor put the old one back.
const int32_t kReadBufferUnchanged = 1;
// DeleteFramebuffer leaves this value in the caller's handle, so deleting the same handle twice
// returns early the second time.
const FramebufferHandleGLES kDeletedFramebuffer = {0xFFFFFFFFu, 0xdeaddeaddeaddeadull};

const uint32_t kBlitMasks[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};

uint32_t BlitMask(int32_t code)
{
    // Codes outside 0 to 3 fall back to colour alone. Code 3 is colour with depth; no code
    // combines stencil with another buffer.
    return code >= 0 && code < 4 ? kBlitMasks[code] : GL_COLOR_BUFFER_BIT;
}

// 0 none, 2 back, 3..10 colour attachments 0..7 (1 means "leave it" and is never asked here).
uint32_t ReadBufferEnum(int32_t code, uint32_t sourceName)
{
    // Framebuffer 0 has no colour attachments, so its name decides before the code is looked at.
    if (sourceName == 0 || code == 2)
        return GL_BACK;
    // Code 3 gives attachment 0 and code 10 gives attachment 7, by subtracting 3.
    if (code >= 3 && code <= 10)
        return GL_COLOR_ATTACHMENT0 + uint32_t(code - 3);
    return GL_NONE;
}

const char* FramebufferStatusName(uint32_t status)
{
    switch (status)
    {
        case 0x8CD6: return "INCOMPLETE_ATTACHMENT";
        case 0x8CD7: return "INCOMPLETE_MISSING_ATTACHMENT";
        case 0x8CD9: return "INCOMPLETE_DIMENSIONS";
        case 0x8CDA: return "INCOMPLETE_FORMATS";
        case 0x8CDB: return "INCOMPLETE_DRAW_BUFFER";
        case 0x8CDC: return "INCOMPLETE_READ_BUFFER";
        case 0x8CDD: return "UNSUPPORTED";
        case 0x8D56: return "INCOMPLETE_MULTISAMPLE";
        case 0x9633: return "INCOMPLETE_VIEW_TARGETS_OVR";
        default: return "unknown error";
    }
}

const char* AttachmentTypeName(uint32_t type)
{
    if (type == GL_TEXTURE)
        return "GL_TEXTURE";
    return type == GL_RENDERBUFFER ? "GL_RENDERBUFFER" : "GL_NONE";
}

}

// Anything still bound is moved to the fallback before the deletion, through BindFramebuffer, so
// that the mirror and GL agree afterwards. Deleting first would leave the mirror holding a name
// that GL may hand out again.
void GLFunctionsGLES::DeleteFramebuffer(FramebufferHandleGLES& handle, uint32_t fallbackName, uint64_t fallbackContext)
{
    if (handle.name == 0 || handle == kDeletedFramebuffer)
        return;
    FramebufferHandleGLES replacement{fallbackName, fallbackContext};
    // The fallback can be the very framebuffer being deleted; binding it again would achieve
    // nothing, so framebuffer 0 takes its place.
    if (replacement == handle)
        replacement = FramebufferHandleGLES{0, kAnyContext};
    if (state.framebuffers[kDrawFramebuffer] == handle)
        BindFramebuffer(kDrawFramebuffer, replacement.name, replacement.context);
    if (state.framebuffers[kReadFramebuffer] == handle)
        BindFramebuffer(kReadFramebuffer, replacement.name, replacement.context);
    // The stored name belongs to the context in the handle, so it is translated before GL sees it.
    const GLuint name = NameForContext(handle.name, handle.context);
    gl.glDeleteFramebuffers(1, &name);
    handle = kDeletedFramebuffer;
}

// The intermediate framebuffer is used only when a multisampled source must be scaled without
// support for doing both in one blit. It then needs storage that covers the source rectangle at
// its original coordinates, because the first pass does not move it to the origin.
void GLFunctionsGLES::BlitFramebuffer(FramebufferHandleGLES source, int32_t readCode, FramebufferHandleGLES destination, FramebufferHandleGLES intermediate,
                                      int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                                      int32_t destinationX, int32_t destinationY, int32_t destinationWidth, int32_t destinationHeight, int32_t maskCode)
{
    const FramebufferHandleGLES savedDraw = state.framebuffers[kDrawFramebuffer];
    const FramebufferHandleGLES savedRead = state.framebuffers[kReadFramebuffer];
    // GL_SAMPLES describes the framebuffer bound for drawing, so the source is bound there just to
    // be asked for its sample count.
    BindFramebuffer(kDrawFramebuffer, source.name, source.context);
    GLint samples = 0;
    gl.glGetIntegerv(GL_SAMPLES, &samples);

    const bool sameSize = sourceWidth == destinationWidth && sourceHeight == destinationHeight;
    uint32_t filter = GL_NEAREST;
    bool twoPasses = false;
    // Equal sizes keep GL_NEAREST, which also suits a multisample resolve. When the size changes,
    // a source with 0 samples is filtered linearly in one pass, while a source with 4 samples
    // needs either the scaled-resolve filter or two passes.
    if (!sameSize)
    {
        if (samples == 0)
            filter = GL_LINEAR;
        else if (GetGraphicsCapsForGLES(nullptr).gl.blitScaledMultisample)
            filter = GL_SCALED_RESOLVE_NICEST_EXT;
        else
            twoPasses = true;  // resolve at the source size first, then scale
    }
    const uint32_t mask = BlitMask(maskCode);
    GLint savedReadBuffer = 0;
    // The read buffer is a property of the framebuffer bound for reading, so it is fetched while
    // the caller's own is still bound there, before the source replaces it.
    gl.glGetIntegerv(GL_READ_BUFFER, &savedReadBuffer);

    BindFramebuffer(kReadFramebuffer, source.name, source.context);
    if (readCode != kReadBufferUnchanged)
        gl.glReadBuffer(ReadBufferEnum(readCode, source.name));
    // glBlitFramebuffer takes corners, not sizes: x 16 with width 64 gives a right edge of 80.
    const int32_t x1 = sourceX + sourceWidth;
    const int32_t y1 = sourceY + sourceHeight;
    if (twoPasses)
    {
        BindFramebuffer(kDrawFramebuffer, intermediate.name, intermediate.context);
        // This pass keeps the rectangle's size, as GL requires of an ordinary multisample resolve;
        // the next one scales from the resolved copy.
        gl.glBlitFramebuffer(sourceX, sourceY, x1, y1, sourceX, sourceY, x1, y1, mask, GL_NEAREST);
        BindFramebuffer(kReadFramebuffer, intermediate.name, intermediate.context);
        filter = GL_LINEAR;
    }
    BindFramebuffer(kDrawFramebuffer, destination.name, destination.context);
    gl.glBlitFramebuffer(sourceX, sourceY, x1, y1, destinationX, destinationY, destinationX + destinationWidth, destinationY + destinationHeight, mask, filter);

    // The caller's read framebuffer has to be bound again before glReadBuffer, or the saved value
    // would be set on whichever framebuffer was read last.
    BindFramebuffer(kReadFramebuffer, savedRead.name, savedRead.context);
    if (readCode != kReadBufferUnchanged)
        gl.glReadBuffer(GLenum(savedReadBuffer));
    BindFramebuffer(kDrawFramebuffer, savedDraw.name, savedDraw.context);
}

// Copies a rectangle from the origin of one framebuffer to the origin of the other without
// scaling, so it needs neither a filter choice nor an intermediate. Without blit support it
// returns silently and the destination keeps its contents.
void GLFunctionsGLES::CopyFramebufferRect(FramebufferHandleGLES source, int32_t readCode, FramebufferHandleGLES destination, int32_t width, int32_t height, int32_t maskCode)
{
    if (!GetGraphicsCapsForGLES(nullptr).gl.framebufferBlit)
        return;
    const FramebufferHandleGLES savedDraw = state.framebuffers[kDrawFramebuffer];
    const FramebufferHandleGLES savedRead = state.framebuffers[kReadFramebuffer];
    BindFramebuffer(kDrawFramebuffer, source.name, source.context);
    GLint savedReadBuffer = 0;
    // This must be read before the source becomes the read framebuffer, as in BlitFramebuffer.
    gl.glGetIntegerv(GL_READ_BUFFER, &savedReadBuffer);
    BindFramebuffer(kReadFramebuffer, source.name, source.context);
    if (readCode != kReadBufferUnchanged)
        gl.glReadBuffer(ReadBufferEnum(readCode, source.name));
    BindFramebuffer(kDrawFramebuffer, destination.name, destination.context);
    gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, BlitMask(maskCode), GL_NEAREST);
    BindFramebuffer(kReadFramebuffer, savedRead.name, savedRead.context);
    if (readCode != kReadBufferUnchanged)
        gl.glReadBuffer(GLenum(savedReadBuffer));
    BindFramebuffer(kDrawFramebuffer, savedDraw.name, savedDraw.context);
}

// On desktop GL a count below 2 reads buffers[0], so the array needs an entry there even for a
// count of 0.
void GLFunctionsGLES::SetDrawBuffers(int32_t count, const uint32_t* buffers)
{
    if (IsDesktopGLLevel(GetGraphicsCapsForGLES(nullptr).gl.level) && count < 2)
        gl.glDrawBuffer(buffers[0]);
    else
        gl.glDrawBuffers(count, buffers);
}

// The query goes through the draw binding, since GL_FRAMEBUFFER means the draw framebuffer there,
// and the previous binding is put back before returning.
FramebufferAttachmentGLES GLFunctionsGLES::GetFramebufferAttachment(FramebufferHandleGLES handle, uint32_t attachment)
{
    const FramebufferHandleGLES saved = state.framebuffers[kDrawFramebuffer];
    BindFramebuffer(kDrawFramebuffer, handle.name, handle.context);
    // Both values start as those of an empty attachment, so a query that GL rejects still leaves a
    // defined result.
    GLint type = GL_NONE;
    GLint name = 0;
    gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    BindFramebuffer(kDrawFramebuffer, saved.name, saved.context);
    return FramebufferAttachmentGLES{uint32_t(type), GL_FRAMEBUFFER, uint32_t(name)};
}

// The status is taken once and returned whether or not it is reported. The report has to be built
// before the saved framebuffer is bound again, because its attachment queries ask about the bound
// one.
bool GLFunctionsGLES::CheckFramebufferStatus(FramebufferHandleGLES handle, bool report)
{
    const FramebufferHandleGLES saved = state.framebuffers[kDrawFramebuffer];
    BindFramebuffer(kDrawFramebuffer, handle.name, handle.context);
    const uint32_t status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE && report)
    {
        core::string text(kMemTempAlloc);
        char line[160];
        snprintf(line, sizeof(line), "Framebuffer fail: %s\nDetailed description:\n", FramebufferStatusName(status));
        text += line;
        // Adds one line per attachment and skips empty ones. An index of 0 or more names a colour
        // attachment by number; -1 uses the label instead.
        auto describe = [&](uint32_t attachment, const char* label, int32_t index) {
            GLint type = GL_NONE;
            gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            if (type == GL_NONE)
                return;
            GLint name = 0;
            gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
            if (index >= 0)
                snprintf(line, sizeof(line), "GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", index, AttachmentTypeName(uint32_t(type)), name);
            else
                snprintf(line, sizeof(line), "%s Type:%s Value:%d\n", label, AttachmentTypeName(uint32_t(type)), name);
            text += line;
        };
        // At most eight colour attachments are listed, fewer if the device supports fewer, so that
        // no query goes past its limit.
        const int32_t colorCount = std::min<int32_t>(GetGraphicsCapsForGLES(nullptr).maxRenderTargets, 8);
        for (int32_t i = 0; i < colorCount; ++i)
            describe(GL_COLOR_ATTACHMENT0 + uint32_t(i), "", i);
        describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT", -1);
        describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT", -1);
        ErrorString(text.c_str());
    }
    BindFramebuffer(kDrawFramebuffer, saved.name, saved.context);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// Leaves renderbuffer 0 bound, whatever was bound before. If multisampled targets are not
// supported, a request for 4 samples quietly gets single-sampled storage.
uint32_t GLFunctionsGLES::CreateRenderbuffer(int32_t samples, int32_t format, int32_t width, int32_t height)
{
    const uint32_t internalFormat = translationMaps->GetFormatDesc(format).internalFormat;
    GLuint name = 0;
    gl.glGenRenderbuffers(1, &name);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1 && GetGraphicsCapsForGLES(nullptr).hasMultisampledRenderTargets)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// Takes the name by reference and overwrites it with the deleted marker, so a repeated call does
// nothing. Like CreateRenderbuffer, it leaves renderbuffer 0 bound.
void GLFunctionsGLES::DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0 || name == kDeletedObjectName)
        return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLuint deleted = name;
    gl.glDeleteRenderbuffers(1, &deleted);
    name = kDeletedObjectName;
}
