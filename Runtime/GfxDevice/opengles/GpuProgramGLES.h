#pragma once
// The GPU program of the OpenGL device: one shader variant's GLSL text, which holds every stage
// (common code plus one "#ifdef VERTEX", "FRAGMENT", "GEOMETRY", "HULL" or "DOMAIN" section per
// stage), compiled and linked into one GL program. Creation binds the engine's vertex inputs to
// dense attribute locations, reads back what draws need (geometry input topology, patch size,
// clip distances) and reflects the linked program into its parameter tables.
//
// A program whose text is empty is supported and has no GL program (applying it does nothing);
// one that fails to compile or link, or uses more textures than the device has units, is kept
// unsupported so that creation is not retried.
// Threads: created, applied and destroyed on the thread that owns the real device.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"

class GfxDeviceGLES;

// The engine stage slots of a program's shader names.
enum ProgramStageSlotGLES : int32_t
{
    kProgramSlotNone = 0,
    kProgramSlotVertex = 1,
    kProgramSlotFragment = 2,
    kProgramSlotGeometry = 3,
    kProgramSlotHull = 4,
    kProgramSlotDomain = 5,
    kProgramSlotCount = 6,
};

// The stage sources Build takes, in this order; an empty source is an absent stage.
enum ProgramSourceGLES : int32_t
{
    kProgramSourceVertex = 0,
    kProgramSourceFragment,
    kProgramSourceGeometry,
    kProgramSourceHull,
    kProgramSourceDomain,
    kProgramSourceCount,
};

class GpuProgramGLES : public GpuProgram
{
public:
    GpuProgramGLES(int32_t type, const core::string& text, ProgramCreationRequest& request);
    ~GpuProgramGLES() override;

    // Splits the text into stage sources, finds the clip distances and builds the program.
    [[nodiscard]] bool CreateFromText(int32_t type, const core::string& text, int32_t& channelMask);
    [[nodiscard]] bool Build(const core::string (&sources)[kProgramSourceCount], int32_t& channelMask);
    // Reflects the linked program; false when its tables cannot be finalised.
    [[nodiscard]] bool QueryParameters(uint32_t program, GpuProgramParameters& parameters, UsedPropertyNames* usedPropertyNames);

    // Makes the program current and sends this draw's values (the parameter value stream of
    // ParameterValueBuffer.h): loose uniforms only where they changed, constant-buffer members
    // into the device's constant buffers, then the texture, buffer and sampler bindings.
    void ApplyGpuProgram(const GpuProgramParameters& parameters, const uint8_t* values);

    uint32_t GetProgramName() const { return m_Program; }
    uint32_t GetShaderName(int32_t slot) const { return m_Shaders[slot]; }
    bool HasGeometry() const { return m_HasGeometry; }
    bool HasHull() const { return m_HasHull; }
    bool HasDomain() const { return m_HasDomain; }
    int32_t GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    int32_t GetPatchVertexCount() const { return m_PatchVertexCount; }
    uint32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }
    // The vertex channels the program reads, one attribute each in channel order.
    uint32_t GetVertexInputMask() const { return m_VertexInputMask; }
    bool UsesTessellation() const { return m_HasHull || m_HasDomain; }
    // One past the highest storage-buffer binding the program declares.
    int32_t GetStorageBufferBindingCount() const { return m_StorageBufferBindingCount; }
    const UniformValueCache& GetUniformValueCache() const { return m_UniformCache; }

private:
    void CompileStages(const core::string (&sources)[kProgramSourceCount], core::string& vertex, const core::string& fragment);
    // The stage flags of a linked program, then its reflection.
    [[nodiscard]] bool FinishLinkedBuild(bool geometry, bool hull, bool domain);
    [[nodiscard]] bool CheckStages(const core::string& fragment);
    [[nodiscard]] bool ReadLinkedStageInfo();
    // The position after the block's terminator, null when a record names no parameter.
    const uint8_t* UploadValueBlock(GfxDeviceGLES& device, const dynamic_array<ValueParameter>& parameters, int32_t constantBuffer,
                                    const uint8_t* position);

    UniformValueCache m_UniformCache;
    uint32_t m_Shaders[kProgramSlotCount] = {};
    bool m_HasGeometry = false;
    bool m_HasHull = false;
    bool m_HasDomain = false;
    uint32_t m_Program = 0;
    int32_t m_GeometryInputTopology = 0;
    int32_t m_PatchVertexCount = 0;
    uint32_t m_ClipDistanceMask = 0;
    uint32_t m_VertexInputMask = 0;
    int32_t m_StorageBufferBindingCount = 0;
};

// Binds each engine vertex input name the source uses to the next attribute location, one
// location per channel in channel order, and writes the channel mask. False (the mask untouched)
// when the inputs need more locations than the device has.
[[nodiscard]] bool BindVertexAttributes(const core::string& vertexSource, uint32_t program, int32_t& channelMask);

// The OR of the numbers after each "HLSLcc_ClipDistances_" marker of a vertex source, keeping only
// the clip distances the device has.
uint32_t FindClipDistanceMask(const core::string& vertexSource, int32_t maxClipDistances);

// The real device when it is a GL device, else null: the device programs reflect and apply on.
GfxDeviceGLES* GetProgramDeviceGLES();

// The factory of GLSL programs (types 2..8) for the device interface.
GpuProgram* CreateGpuProgramGLES(int32_t type, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output);
// Makes CreateGpuProgramGLES the device interface's factory of GLSL programs.
void InstallGpuProgramGLESFactory();
