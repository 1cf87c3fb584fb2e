#pragma once
// The device-side object made from one compiled program blob of a shader variant, the program
// type numbers stored with every blob, and the factory the base device uses to make programs.
// Back ends derive their programs from GpuProgram; the shader layer owns one per sub-program.
#include <cstdint>

struct CreateGpuProgramOutput;

// The program type stored with each compiled blob. The numbers are a contract with stored shader
// data and never change.
enum GpuProgramType : int32_t
{
    kGpuProgramUnknown = 0,
    kGpuProgramNotCreated = 1,           // a family this player does not create
    kGpuProgramGLES31AEP = 2,
    kGpuProgramGLES31 = 3,
    kGpuProgramGLES3 = 4,
    kGpuProgramGLES = 5,
    kGpuProgramGLCore32 = 6,
    kGpuProgramGLCore41 = 7,
    kGpuProgramGLCore43 = 8,
    kGpuProgramFirstOtherFamily = 9,     // 9..24: families this player does not create
    kGpuProgramLastOtherFamily = 24,
    kGpuProgramVulkan = 25,
    kGpuProgramTypeCount = 26,           // this value and above are unrecognised
};

const int kVertexChannelBindingCount = 8;

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // A program that failed to compile or link is kept (with notSupported set) so that creation is
    // not retried; it is never named or bound.
    virtual bool IsSupported() const { return !notSupported; }

    // 0..5 a stage slot of a pass (vertex, fragment, geometry, hull, domain, ...); 6 one linked
    // program serving several stages; -1 unset.
    int32_t stage = -1;
    bool notSupported = false;
    bool reservedFlag = false;
    int32_t reservedValue = 1;
    // Per vertex input channel, the texture-coordinate slot it feeds (-1 none); the shader layer
    // copies its sub-program's table in right after creation.
    int32_t channelTexcoordBindings[kVertexChannelBindingCount];
};

// Whether the calling thread's device cannot use programs of this type; the shader layer skips
// such sub-programs. Unrecognised types answer false so that creation reports them.
bool IsGpuProgramTypeUnsupported(int32_t type);

// The base device's CreateGpuProgram: makes the program the real device's renderer uses for the
// type, or null. An unrecognised type logs a warning.
[[nodiscard]] GpuProgram* CreateGpuProgramForRenderer(int32_t type, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output);

// The OpenGL back end constructs its program for types 2..8 through this factory; until it is
// installed no OpenGL program can be made and creation answers null.
typedef GpuProgram* (*CreateGlslGpuProgramFunction)(int32_t type, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output);
void SetCreateGlslGpuProgramFunction(CreateGlslGpuProgramFunction create);

// The Vulkan back end builds its programs (type 25) through this factory; without one the type
// yields null.
typedef GpuProgram* (*CreateVulkanGpuProgramFunction)(const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output);
void SetCreateVulkanGpuProgramFunction(CreateVulkanGpuProgramFunction create);

// The shader level (20, 25, 30, 35, 40, 45, 46 or 50) that a word of supported shader-requirement
// bits offers.
int GetGraphicsShaderLevel(uint32_t requirementBits);
