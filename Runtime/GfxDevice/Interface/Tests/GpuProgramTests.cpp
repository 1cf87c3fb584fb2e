/*
 * Checks how program types are accepted, refused or created for the current renderer, along with
 * the default state of programs and their creation output. On OpenGL the accepted types come from
 * a list in the caps, which the tests fill per context level, and creation goes through a fake
 * GLSL creator. The fixture installs that creator after the device and removes it before the
 * device goes. A type can be known but unsupported, which yields null without a message, or
 * unrecognised, which yields null with a warning.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"

namespace
{
TEST(GpuProgramLevel, ShaderLevelFromRequirementBits)
{
    const struct
    {
        uint32_t bits;
        int level;
    } cases[] = {
        {0x1FF7, 40}, {0xCFF7, 45}, {0, 30}, {0x24000, 50}, {0x1, 20}, {0x21, 25}, {0xE3, 30}, {0xFF7, 35},
        {0x3DFF7, 50}, {0x31FF7, 46}, {0x40000, 50}, {0x20000, 46}, {0x4000, 45}, {0x1000, 40}, {0x400, 35}, {0x10, 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetGraphicsShaderLevel(c.bits), c.level) << std::hex << c.bits;
}

TEST(GpuProgramBase, StartsUnsetAndSupported)
{
    GpuProgram program;
    EXPECT_EQ(program.stage, -1);
    EXPECT_TRUE(program.IsSupported());
    EXPECT_EQ(program.reservedValue, 1);
    for (int32_t binding : program.channelTexcoordBindings)
        EXPECT_EQ(binding, -1);
    program.notSupported = true;
    EXPECT_FALSE(program.IsSupported());
}

// The accepted program types the OpenGL device lists for its context level.
void AcceptProgramTypesOfGLLevel(int level)
{
    // The row is the level, so only 0 to 12 may be passed. Short rows are filled up with zeros,
    // which the loop skips; level 4 accepts 4, 3 and 2, level 5 only 6.
    static const int32_t kTypesOfLevel[13][3] = {
        {}, {5}, {4}, {4, 3}, {4, 3, 2}, {6}, {6}, {6}, {6, 7}, {6, 7}, {6, 7, 8}, {6, 7, 8}, {6, 7, 8},
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    // Reset because one test calls this for several levels in turn.
    caps.gl.programTypeCount = 0;
    for (int32_t type : kTypesOfLevel[level])
        if (type != 0)
            caps.gl.programTypes[caps.gl.programTypeCount++] = type;
}

int s_GlslProgramsMade = 0;
// Counts its calls, so a test can prove that a refused type never got this far. The program is
// made with plain new and belongs to the caller.
GpuProgram* MakeFakeGlslProgram(int32_t, const uint8_t*, uint32_t, CreateGpuProgramOutput&)
{
    ++s_GlslProgramsMade;
    GpuProgram* program = new GpuProgram();
    program->stage = 6;
    return program;
}

class GpuProgramTypes : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        s_GlslProgramsMade = 0;
        SetCreateGlslGpuProgramFunction(&MakeFakeGlslProgram);
    }
    void TearDown() override
    {
        SetCreateGlslGpuProgramFunction(nullptr);
        RecordingDeviceTest::TearDown();
    }
    GpuProgram* Create(int32_t type)
    {
        // The content does not matter to the fake creator, which ignores it.
        const uint8_t blob[4] = {};
        return CreateGpuProgramForRenderer(type, blob, sizeof(blob), output);
    }
    CreateGpuProgramOutput output;
};

TEST_F(GpuProgramTypes, OpenGLTypesFollowTheAcceptedList)
{
    device->SetRenderer(kGfxRendererOpenGLCore);
    const struct
    {
        int level;
        int32_t type;
        bool unsupported;
    } cases[] = {
        {6, 7, true}, {8, 7, false}, {6, 6, false}, {10, 8, false}, {8, 8, true},
        {1, 5, false}, {2, 5, true}, {4, 5, true}, {4, 2, false}, {3, 2, true},
    };
    for (const auto& c : cases)
    {
        AcceptProgramTypesOfGLLevel(c.level);
        EXPECT_EQ(IsGpuProgramTypeUnsupported(c.type), c.unsupported) << "level " << c.level << " type " << c.type;
        GpuProgram* program = Create(c.type);
        EXPECT_EQ(program == nullptr, c.unsupported) << "level " << c.level << " type " << c.type;
        // Null for the refused types, which delete accepts.
        delete program;
    }
}

TEST_F(GpuProgramTypes, OtherFamiliesAndVulkanAreSkippedSilentlyOnOpenGL)
{
    LogCapture log;
    device->SetRenderer(kGfxRendererOpenGLCore);
    // The highest level in the table, so a low context level cannot be why these types are
    // refused.
    AcceptProgramTypesOfGLLevel(12);
    for (int32_t type : {1, 9, 17, 24, 25})
    {
        EXPECT_TRUE(IsGpuProgramTypeUnsupported(type)) << type;
        EXPECT_EQ(Create(type), nullptr) << type;
    }
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    EXPECT_EQ(s_GlslProgramsMade, 0);
}

TEST_F(GpuProgramTypes, UnrecognisedTypesWarnOncePerAttempt)
{
    device->SetRenderer(kGfxRendererOpenGLCore);
    for (int32_t type : {0, 26, 1000})
    {
        LogCapture log;
        // An unrecognised type does not count as unsupported, so creation goes on to the warning
        // and is not skipped silently.
        EXPECT_FALSE(IsGpuProgramTypeUnsupported(type));
        EXPECT_EQ(Create(type), nullptr);
        EXPECT_EQ(log.Count("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Tovan version."), 1u);
    }
}

TEST_F(GpuProgramTypes, NullRendererCreatesEveryType)
{
    // The recording device reports the null renderer unless a test sets another.
    ASSERT_EQ(device->GetRenderer(), kGfxRendererNull);
    for (int32_t type = 0; type <= 30; ++type)
    {
        EXPECT_FALSE(IsGpuProgramTypeUnsupported(type)) << type;
        // Even unrecognised types succeed here, with no program data at all.
        GpuProgram* program = device->CreateGpuProgram(type, nullptr, 0, output);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported());
        device->DestroyGpuProgram(program);
    }
    device->DestroyGpuProgram(nullptr);
}

TEST(GpuProgramOutput, OwnsTheParametersItCreated)
{
    CreateGpuProgramOutput output;
    EXPECT_EQ(output.vertexInputMask, -1);
    EXPECT_EQ(output.createdParameters, nullptr);
    // The output keeps the pointer it returns, so the caller must not delete it.
    GpuProgramParameters* parameters = CreateOutputParameters(output);
    ASSERT_EQ(output.createdParameters, parameters);
    EXPECT_EQ(parameters->valueParameters.size(), 0u);
    for (const BuiltinMatrixBinding& binding : parameters->builtinMatrices)
        EXPECT_EQ(binding.location, -1);
    for (const auto& spares : parameters->builtinMatrixSpares)
        for (const BuiltinMatrixSpare& spare : spares)
            EXPECT_EQ(spare.location, -1);
}
}
