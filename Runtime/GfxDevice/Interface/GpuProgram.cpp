/*
 * Decides whether a stored program type can be used on the current renderer, makes the program
 * through the back end's installed factory, and turns a word of requirement bits into a shader
 * level. Both the support query and the creation sort a type into the same families, but the query
 * asks the calling thread's device while creation prefers the real device. GLSL types must also
 * appear in the capabilities list, so that list has to be filled before either is called.
 */
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
bool IsOtherFamily(int32_t type)
{
    return type == kGpuProgramNotCreated || (type >= kGpuProgramFirstOtherFamily && type <= kGpuProgramLastOtherFamily);
}

bool IsGlslFamily(int32_t type)
{
    return type >= kGpuProgramGLES31AEP && type <= kGpuProgramGLCore43;
}

bool IsGLRenderer(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

// The capabilities list the OpenGL device fills from its context level.
bool IsAcceptedGlslType(int32_t type)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The second bound keeps the scan within ten entries whatever count the capabilities hold.
    for (int32_t i = 0; i < caps.gl.programTypeCount && i < 10; ++i)
    {
        if (caps.gl.programTypes[i] == type)
            return true;
    }
    return false;
}

int32_t RendererOf(GfxDevice* device)
{
    return device != nullptr ? device->GetRenderer() : -1;
}
}

GpuProgram::GpuProgram()
{
    for (int32_t& binding : channelTexcoordBindings)
        binding = -1;
}

bool IsGpuProgramTypeUnsupported(int32_t type)
{
    const int32_t renderer = RendererOf(GetGfxDeviceRaw());
    // The null renderer is tested first and accepts every type, even the families that the next
    // test rejects.
    if (renderer == kGfxRendererNull)
        return false;
    if (IsOtherFamily(type))
        return true;
    if (IsGlslFamily(type))
        return !(IsGLRenderer(renderer) && IsAcceptedGlslType(type));
    if (type == kGpuProgramVulkan)
        return renderer != kGfxRendererVulkan;
    return false;
}

GpuProgram* CreateGpuProgramForRenderer(int32_t type, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output)
{
    // Without a separate real device (direct mode, tests) the calling thread's device is the back end.
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    const int32_t renderer = RendererOf(real != nullptr ? real : GetGfxDeviceRaw());
    if (IsOtherFamily(type))
        return nullptr;
    if (IsGlslFamily(type))
    {
        CreateGlslGpuProgramFunction create = GetGfxBackEndCreators().createGlslProgram;
        if (!IsGLRenderer(renderer) || !IsAcceptedGlslType(type) || create == nullptr)
            return nullptr;
        return create(type, source, sourceSize, output);
    }
    if (type == kGpuProgramVulkan)
    {
        CreateVulkanGpuProgramFunction create = GetGfxBackEndCreators().createVulkanProgram;
        if (renderer != kGfxRendererVulkan || create == nullptr)
            return nullptr;
        return create(source, sourceSize, output);
    }
    // What reaches this point is type 0, a negative value, or 26 and above; the families this
    // player does not create returned null earlier without a warning.
    WarningString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Tovan version.");
    return nullptr;
}

namespace
{
bool HasAll(uint32_t bits, uint32_t mask)
{
    return (bits & mask) == mask;
}

// The combinations of requirement bits that lift the level index, later ones overriding.
int32_t LevelIndexFromCombinations(uint32_t bits)
{
    // The masks from 0x21 on each contain the one before, so the last match is the highest: 0xE3
    // also matches 0x21 and ends at index 2, level 30.
    int32_t index = (bits & 1u) != 0 ? 0 : -1;
    if (HasAll(bits, 0x21))
        index = 1;
    if (HasAll(bits, 0xE3))
        index = 2;
    if (HasAll(bits, 0xFF7))
        index = 3;
    if (HasAll(bits, 0x1FF7))
        index = 4;
    return index;
}

// Single bits lift the index only above where it is.
int32_t RaiseBySingleBits(uint32_t bits, int32_t index)
{
    // The tests run from the lowest target to the highest, so with several bits set the highest
    // target wins: 0x1001 starts at index 0 and 0x1000 lifts it to 4, level 40.
    if ((bits & 0x10u) != 0 && index <= 1)
        index = 2;
    if ((bits & 0xC00u) != 0 && index < 3)
        index = 3;
    if ((bits & 0x1000u) != 0 && index < 4)
        index = 4;
    if ((bits & 0x4000u) != 0 && index < 5)
        index = 5;
    if ((bits & 0x20000u) != 0 && index < 6)
        index = 6;
    return index;
}
}

int GetGraphicsShaderLevel(uint32_t bits)
{
    static const int kLevels[8] = {20, 25, 30, 35, 40, 45, 46, 50};
    int32_t index = LevelIndexFromCombinations(bits);
    if (HasAll(bits, 0x3DFF7))
        return kLevels[7];
    // Index 4 is left alone here, yet bit 0x4000 still lifts it later: 0xDFF7 passes this test
    // with index 4 and RaiseBySingleBits makes it 5, level 45.
    if (index != 4 && HasAll(bits, 0xCFF7))
        index = 5;
    if (HasAll(bits, 0x31FF7))
        index = 6;
    if (HasAll(bits, 0x24000))
        return kLevels[7];
    index = RaiseBySingleBits(bits, index);
    if ((bits & 0x40000u) != 0)
        index = 7;
    // An index still at -1 means that no rule matched; without this fallback the table would be
    // read before its start.
    if (index < 0)
        index = 2;
    return kLevels[index];
}
