// Reflection of linked programs on Mesa's software renderer: the cross-compiler's encoded names,
// texture units, uniform-block members and storage blocks. Each case runs in a child.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/ProgramReflectionGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// This stage is here so that the program links; everything the checks look for is declared in the
// fragment stage.
const char kReflectionVertex[] =
    "#version 430\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n";

// Every uniform and block is read in main, because a linker may drop unused ones and reflection
// would then not see them. The arrays are read at their last element, as in Pair[7], since GL may
// report an array as only as long as the highest index used. The storage bindings skip 1 on
// purpose, to leave a gap.
const char kReflectionFragment[] =
    "#version 430\n"
    "uniform vec4 hlslcc_mtx4x4Single[4];\n"
    "uniform vec4 hlslcc_mtx4x4Pair[8];\n"
    "uniform vec4 hlslcc_mtx4x1Columns[4];\n"
    "uniform vec4 hlslcc_mtx4x0Zero;\n"
    "uniform float hlslcc_mtx4;\n"
    "uniform sampler2D texFirst;\n"
    "uniform sampler3D texSecond;\n"
    "uniform samplerCube texThird;\n"
    "uniform sampler2DShadow hlslcc_zcmpShadowMap;\n"
    "layout(std140) uniform Block { vec4 blockFirst; vec4 blockMember; };\n"
    "layout(std430, binding = 0) buffer BufferA { float a[]; };\n"
    "layout(std430, binding = 2) buffer BufferB { float b[]; };\n"
    "out vec4 color;\n"
    "void main()\n"
    "{\n"
    "    color = hlslcc_mtx4x4Single[0] + hlslcc_mtx4x4Single[3] + hlslcc_mtx4x4Pair[7] + hlslcc_mtx4x1Columns[3]\n"
    "          + hlslcc_mtx4x0Zero + vec4(hlslcc_mtx4) + texture(texFirst, vec2(0.5)) + texture(texSecond, vec3(0.5))\n"
    "          + texture(texThird, vec3(1.0)) + vec4(texture(hlslcc_zcmpShadowMap, vec3(0.5))) + blockFirst + blockMember\n"
    "          + vec4(a[0] + b[0]);\n"
    "}\n";

// Compares interned name ids instead of strings. The result points into the list, so it is valid
// only while the list is unchanged; null means the name was not reflected.
const ValueParameter* FindValue(const dynamic_array<ValueParameter>& list, const char* name)
{
    const int32_t id = FastPropertyName::FromName(name).index;
    for (const ValueParameter& value : list)
    {
        if (value.nameId == id)
            return &value;
    }
    return nullptr;
}

// The same lookup by id for textures, where a shadow sampler is listed under its name without the
// prefix.
const gpuprogramtables::TextureParameter* FindTexture(const GpuProgramParameters& parameters, const char* name)
{
    const int32_t id = FastPropertyName::FromName(name).index;
    for (const gpuprogramtables::TextureParameter& texture : parameters.textureParameters)
    {
        if (texture.nameId == id)
            return &texture;
    }
    return nullptr;
}

// Returns 0 when everything holds, otherwise a code that tells which step failed: 10 to 13 for
// context, device, link and reflection, the 20s for plain uniforms, the 30s for textures, the 40s
// for the uniform block and the 50s for storage blocks. Keep the codes distinct, as the parent
// test sees little else.
int CheckReflection()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    GLFunctionsGLES& api = run.device->GetApi();
    const uint32_t program = LinkTestProgram(api, kReflectionVertex, kReflectionFragment);
    GLES_CHILD_CHECK(program != 0, 12);
    // Sampler units are set on the program in use, as the program code does before reflecting.
    run.device->SetProgramState(program, false, 0, 0);
    GpuProgramParameters parameters;
    GLES_CHILD_CHECK(run.device->FillProgramParametersGLSL(program, parameters, nullptr), 13);

    const ValueParameter* single = FindValue(parameters.valueParameters, "Single");
    GLES_CHILD_CHECK(single != nullptr, 20);
    // The four vectors divided by 4 columns make one matrix. A single matrix is reported with
    // array size 0, not 1.
    GLES_CHILD_CHECK(single->rows == 4 && single->columns == 4 && single->arraySize == 0 && single->flags == 3, 21);
    const ValueParameter* pair = FindValue(parameters.valueParameters, "Pair");
    // Eight vectors divided by 4 columns make an array of two matrices.
    GLES_CHILD_CHECK(pair != nullptr && pair->arraySize == 2 && pair->rows == 4 && pair->columns == 4, 22);
    // Columns 1 keeps the vector type under the bare name; the array size is divided by one.
    const ValueParameter* columns = FindValue(parameters.valueParameters, "Columns");
    // The digits in the name are not the shape that comes out: a vec4 element is reported as 1 row
    // by 4 columns, although the name says 4x1.
    GLES_CHILD_CHECK(columns != nullptr && columns->arraySize == 4 && columns->rows == 1 && columns->columns == 4, 23);
    // Names the cross-compiler never writes stay ordinary uniforms under their whole name.
    GLES_CHILD_CHECK(FindValue(parameters.valueParameters, "hlslcc_mtx4x0Zero") != nullptr, 24);
    GLES_CHILD_CHECK(FindValue(parameters.valueParameters, "hlslcc_mtx4") != nullptr, 25);

    // Samplers take units in uniform order, and GL is told each unit.
    GLES_CHILD_CHECK(parameters.textureParameters.size() == 4, 30);
    // The index has to equal the position in the list, so the four samplers fill units 0 to 3
    // without gaps or repeats.
    for (size_t i = 0; i < parameters.textureParameters.size(); ++i)
        GLES_CHILD_CHECK(parameters.textureParameters[i].index == int32_t(i), 31);
    const gpuprogramtables::TextureParameter* first = FindTexture(parameters, "texFirst");
    // The dimension follows the sampler type: 2 for sampler2D, and below 3 for sampler3D and 4 for
    // samplerCube.
    GLES_CHILD_CHECK(first != nullptr && first->dimension == 2 && first->samplerIndex == -1, 32);
    GLES_CHILD_CHECK(FindTexture(parameters, "texSecond") != nullptr && FindTexture(parameters, "texSecond")->dimension == 3, 33);
    GLES_CHILD_CHECK(FindTexture(parameters, "texThird") != nullptr && FindTexture(parameters, "texThird")->dimension == 4, 34);
    GLES_CHILD_CHECK(FindTexture(parameters, "ShadowMap") != nullptr, 35);
    // Starts at -1, which is no valid unit, so a query that writes nothing cannot pass for unit 0.
    // The value is read back from the program itself, which shows that reflection set the uniform
    // and did not just fill in its own table.
    GLint unit = -1;
    api.gl.glGetUniformiv(program, api.gl.glGetUniformLocation(program, "texSecond"), &unit);
    GLES_CHILD_CHECK(unit == FindTexture(parameters, "texSecond")->index, 36);

    // The block and its member at its byte offset.
    GLES_CHILD_CHECK(parameters.constantBuffers.size() == 1, 40);
    const ConstantBufferInfo& block = parameters.constantBuffers[0];
    // Two vec4 members of 16 bytes each give the std140 size of 32.
    GLES_CHILD_CHECK(block.nameId == FastPropertyName::FromName("Block").index && block.size == 32 && block.bindPoint == 0, 41);
    const ValueParameter* member = FindValue(block.valueParameters, "blockMember");
    // For a block member the index is a byte offset: blockMember follows the 16 bytes of
    // blockFirst.
    GLES_CHILD_CHECK(member != nullptr && member->index == 16, 42);

    // Storage blocks at bindings 0 and 2, with an unnamed row between them.
    GLES_CHILD_CHECK(parameters.bufferParameters.size() == 3, 50);
    GLES_CHILD_CHECK(parameters.bufferParameters[0].nameId == FastPropertyName::FromName("BufferA").index && parameters.bufferParameters[0].index == 0, 51);
    // The row that fills the gap at binding 1 has name id -1 and index 0, so its index does not
    // give its binding. A reader of this list has to test the name id first.
    GLES_CHILD_CHECK(parameters.bufferParameters[1].nameId == -1 && parameters.bufferParameters[1].index == 0, 52);
    GLES_CHILD_CHECK(parameters.bufferParameters[2].nameId == FastPropertyName::FromName("BufferB").index && parameters.bufferParameters[2].index == 2, 53);
    api.gl.glDeleteProgram(program);
    return 0;
}
} // namespace

TEST(ProgramReflectionGLES, LinkedProgramOnSoftwareRenderer)
{
    // The child's output goes into the failure message, since an exit code alone names the check
    // but not what GL reported.
    ChildResult result = RunInChild(&CheckReflection);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ProgramReflectionGLES, EncodedMatrixNamesNeedBothDigitsFromOneToFour)
{
    struct Case
    {
        const char* name;
        bool encoded;
        int32_t rows;
        int32_t columns;
    };
    // The encoding is the 10 characters of hlslcc_mtx followed by digit, x and digit, 13 in all.
    // Each digit must be 1 to 4: the 4x0 row fails on its columns and the 9x4 row on its rows.
    const Case cases[] = {
        {"hlslcc_mtx4x4X", true, 4, 4},
        {"hlslcc_mtx3x2Y", true, 3, 2},
        {"hlslcc_mtx4x1Z", true, 4, 1},
        {"hlslcc_mtx4x0Z", false, 0, 0},  // a column count of 0 would divide by zero
        {"hlslcc_mtx9x4Z", false, 0, 0},
        {"hlslcc_mtx4", false, 0, 0},     // shorter than the encoding
        {"hlslcc_mtx4x4", true, 4, 4},    // exactly the encoding: an empty property name
        {"plain", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        EncodedMatrixName shape = {0, 0};
        EXPECT_EQ(ParseEncodedMatrixName(c.name, int32_t(strlen(c.name)), shape), c.encoded) << c.name;
        // The shape is checked only for accepted names; a refused name promises nothing about what
        // it holds.
        if (c.encoded)
        {
            EXPECT_EQ(shape.rows, c.rows) << c.name;
            EXPECT_EQ(shape.columns, c.columns) << c.name;
        }
    }
}

TEST(ProgramReflectionGLES, ShadowComparePrefixIsStripped)
{
    EXPECT_STREQ(StripShadowComparePrefix("hlslcc_zcmpShadow"), "Shadow");
    // Null, and not the name itself, says that there was no prefix, so a caller has to go on with
    // the name it passed in.
    EXPECT_EQ(StripShadowComparePrefix("Shadow"), nullptr);
}
