/*
 * Owns the process-wide record of graphics capabilities and answers questions about it. Registered
 * callbacks create and destroy the record; in between, the device back end fills it and
 * FinishInitialization derives the deferred-path flags and notifies listeners. Format queries test
 * bits in formatCaps and can follow each format's fallback to a supported one. CheckGPUSupport
 * compares the filled record with the active renderer and colour space and returns a message when
 * the device falls short.
 */
#include "Runtime/Shaders/GraphicsCaps.h"
#include <cstring>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
// Null before creation and again after destruction.
GraphicsCaps* gGraphicsCaps;

const uint32_t kDeferredShaderCapsBit = 0x80;
const int kDeferredRenderTextureFormat = 1;
const uint64_t kMinimumDeferredMemoryMB = 450;
const uint64_t kMinimumReportedMemoryMB = 64;

// Guards the indexing of formatCaps and the descriptor lookup, for the caller's number and for
// each fallback reached from it.
bool IsValidFormat(int32_t format)
{
    return format >= 0 && format < kGfxFormatCount;
}

void CreateCallback(void*) { CreateGraphicsCapsInstance(); }
void DestroyCallback(void*) { DestroyGraphicsCapsInstance(); }

RegisterRuntimeInitializeAndCleanup s_GraphicsCapsRegistration(CreateCallback, DestroyCallback);
}

void ClearGraphicsCapsGL(GraphicsCapsGL& block)
{
    // Assigning a fresh block restores the default initialisers declared in the struct, so a field
    // added there is reset without a change here.
    block = GraphicsCapsGL();
}

GraphicsCaps::GraphicsCaps()
{
    ClearGraphicsCapsGL(gl);
    renderTextureFormatSupport[7] = true;
    renderTextureFormatSupport[9] = true;
    // This array and the two mask arrays below have no initialiser in the class, so they would
    // hold garbage if they were not set here.
    for (bool& supported : randomWriteFormatSupport)
        supported = true;
    memset(renderTextureFormatMasks, 0xFF, sizeof(renderTextureFormatMasks));
    memset(backEndMasks, 0xFF, sizeof(backEndMasks));
}

// Call it once the back end has filled the record: with the default shaderCaps of 1 the deferred
// bit is clear and both flags come out false.
void GraphicsCaps::FinishInitialization()
{
    // Shifting by 20 turns bytes into whole megabytes. The floor of 64 stays below the 450 needed
    // for deferred, so it never enables that path.
    uint64_t memoryMB = GetPhysicalMemoryBytes() >> 20;
    if (memoryMB < kMinimumReportedMemoryMB)
        memoryMB = kMinimumReportedMemoryMB;

    const bool deferred = (shaderCaps & kDeferredShaderCapsBit) != 0
        && renderTextureFormatSupport[kDeferredRenderTextureFormat]
        && memoryMB >= kMinimumDeferredMemoryMB;
    supportsLegacyDeferredPath = deferred;
    // Deferred shading needs everything the legacy path needs and at least 4 render targets.
    supportsDeferredShadingPath = deferred && maxRenderTargets > 3;

    // Comes last so that listeners see the finished flags.
    GetGlobalCallbacks().didInitializeGraphicsCaps.Invoke();
}

// Several bits may be passed, and having one of them is enough.
bool GraphicsCaps::HasFormatBits(int32_t format, uint32_t bits, int32_t fallbackMode) const
{
    if (!IsValidFormat(format))
        return false;
    if ((formatCaps[format] & bits) != 0)
        return true;
    if (fallbackMode != kFormatAllowFallback)
        return false;
    // The step limit ends the walk even if fallbacks form a loop. Starting from kGfxFormatNone,
    // the loop does not run and the answer is false.
    for (int steps = 0; steps < kGfxFormatCount && format != kGfxFormatNone; ++steps)
    {
        format = GetGfxFormatDesc(GfxFormat(format)).fallbackFormat;
        if (!IsValidFormat(format))
            return false;
        // Reaching kGfxFormatNone through fallbacks counts as no support, even if its own bits are
        // set; only a direct query for it can succeed, in the test above.
        if ((formatCaps[format] & bits) != 0)
            return format != kGfxFormatNone;
    }
    return false;
}

GfxFormat GraphicsCaps::FindSampleSupportedFormat(int32_t format) const
{
    if (!IsValidFormat(format))
        return kGfxFormatNone;
    // Allows one pass more than there are formats, because the first pass tests the starting
    // format itself before any fallback is taken.
    for (int steps = 0; steps <= kGfxFormatCount; ++steps)
    {
        if ((formatCaps[format] & kFormatCapsSample) != 0)
            return GfxFormat(format);
        if (format == kGfxFormatNone)
            return kGfxFormatNone;
        format = GetGfxFormatDesc(GfxFormat(format)).fallbackFormat;
        if (!IsValidFormat(format))
            return kGfxFormatNone;
    }
    return kGfxFormatNone;
}

bool GraphicsCaps::IsFormatSampleSupported(int32_t format, int32_t fallbackMode) const
{
    return HasFormatBits(format, kFormatCapsSample, fallbackMode);
}

bool GraphicsCaps::IsFormatUsageSupported(int32_t format, int32_t usage, int32_t fallbackMode) const
{
    // Usages 0 to 3 map to the bits 8, 16, 32 and 64; usage 2, for example, is 8 << 2 = 32. The
    // range check also keeps a negative number out of the shift.
    if (usage < 0 || usage > 3)
        return false;
    return HasFormatBits(format, kFormatCapsUsageFirst << usage, fallbackMode);
}

bool GraphicsCaps::IsFormatRandomWriteSupported(int32_t format, int32_t fallbackMode) const
{
    return HasFormatBits(format, kFormatCapsRandomWrite, fallbackMode);
}

GraphicsCaps& GetGraphicsCaps()
{
    // Needs an existing instance; code that may run earlier uses one of the pointer getters and
    // tests for null.
    return *gGraphicsCaps;
}

GraphicsCaps* GetGraphicsCapsPtr()
{
    return gGraphicsCaps;
}

const GraphicsCaps* GetGraphicsCapsIfCreated()
{
    return gGraphicsCaps;
}

void CreateGraphicsCapsInstance()
{
    // A repeated call keeps the existing record with all its values.
    if (gGraphicsCaps == nullptr)
        gGraphicsCaps = TOVAN_NEW(GraphicsCaps, kMemGfxDevice)();
}

void DestroyGraphicsCapsInstance()
{
    if (gGraphicsCaps != nullptr)
    {
        TOVAN_DELETE(gGraphicsCaps, kMemGfxDevice);
        // Cleared so that the pointer getters report no record and a later creation makes a new
        // one.
        gGraphicsCaps = nullptr;
    }
}

void ResetGraphicsCapsStrings()
{
    if (gGraphicsCaps == nullptr)
        return;
    gGraphicsCaps->rendererString.clear();
    gGraphicsCaps->vendorString.clear();
    gGraphicsCaps->driverVersionString.clear();
    gGraphicsCaps->versionString.clear();
    gGraphicsCaps->fullVersionString.clear();
}

core::string CheckGPUSupport(const GraphicsCaps& caps)
{
    const int32_t renderer = GetCurrentRendererType();
    const char* name = caps.rendererString.c_str();
    const uint32_t major = caps.gl.majorVersion;
    const uint32_t minor = caps.gl.minorVersion;
    // Packs the version into two digits for comparison, so 3.2 becomes 32 and 3.1 becomes 31.
    const uint32_t version = major * 10 + minor;

    // Checked before the version rules and for every renderer; the null renderer is let through
    // with an empty message.
    if (!caps.supportsLinearRendering && GetActiveColorSpace() == kLinearColorSpace)
    {
        if (renderer == kGfxRendererNull)
            return core::string();
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", name);
    }

    if (renderer == kGfxRendererOpenGLCore)
    {
        if (version < 32)
            return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name, int(major), int(minor));
        return core::string();
    }
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        // The detected level selects the minimum version: level 1 needs 2.0, level 2 needs 3.0,
        // levels 3 and 4 need 3.1. Other levels pass without a version check.
        switch (caps.gl.glLevel)
        {
            case 1:
                if (version < 20)
                    return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, int(major), int(minor));
                break;
            case 2:
                // A version of 0.0 gets its own text, as there is no number worth printing.
                if (version == 0)
                    return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
                if (version < 30)
                    return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, int(major), int(minor));
                break;
            case 3:
            case 4:
                if (version < 31)
                    return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, int(major), int(minor));
                break;
            default:
                break;
        }
    }
    return core::string();
}

// These wrappers dereference the global record, so they must not be called before it is created.
GfxFormat FindSampleSupportedFormat(int32_t format) { return GetGraphicsCaps().FindSampleSupportedFormat(format); }
bool IsFormatSampleSupported(int32_t format, int32_t fallbackMode) { return GetGraphicsCaps().IsFormatSampleSupported(format, fallbackMode); }
bool IsFormatUsageSupported(int32_t format, int32_t usage, int32_t fallbackMode) { return GetGraphicsCaps().IsFormatUsageSupported(format, usage, fallbackMode); }
bool IsFormatRandomWriteSupported(int32_t format, int32_t fallbackMode) { return GetGraphicsCaps().IsFormatRandomWriteSupported(format, fallbackMode); }
