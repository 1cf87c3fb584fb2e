// A stored shader cut short at any byte must fail its read cleanly, through the plain reader and
// through the type-tree driven reader (run under the address sanitizer).
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderRecordStreams.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include <gtest/gtest.h>

namespace
{
// Every kind of record, each with at least one element.
SerializedShader MakeTruncationShader()
{
    SerializedShader shader;
    shader.m_Name = "Truncated";
    dynamic_array<core::string> attributes;
    attributes.push_back(core::string("Extra"));
    shader.m_PropInfo.AddRange("_Range", "Range", attributes, 0.5f, 0, 1);
    SerializedPass pass;
    pass.m_State.m_Tags.tags[ShaderTagNameToID("LIGHTMODE")] = ShaderTagNameToID("Always");
    pass.m_ProgramMask = 1u << kShaderProgramFragment;
    SerializedSubProgram sub;
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{0, 0});
    sub.m_KeywordSet.Enable(1);
    sub.m_VectorParams.resize(1);
    sub.m_MatrixParams.resize(1);
    sub.m_TextureParams.resize(1);
    sub.m_UAVParams.resize(1);
    sub.m_BufferParams.resize(1);
    sub.m_ConstantBufferBindings.resize(1);
    sub.m_Samplers.resize(1);
    ConstantBuffer cb;
    cb.m_VectorParams.resize(1);
    cb.m_MatrixParams.resize(1);
    sub.m_ConstantBuffers.push_back(cb);
    pass.m_Programs[kShaderProgramFragment].m_SubPrograms.push_back(sub);
    pass.m_Tags.tags[ShaderTagNameToID("QUEUE")] = ShaderTagNameToID("Geometry");
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    shader.m_Dependencies.push_back(SerializedShaderDependency{core::string("a"), core::string("b")});
    return shader;
}
}

TEST(SerializedShaderTruncation, EveryShortenedStreamFailsCleanly)
{
    EnsureShaderRuntime();
    SerializedShader shader = MakeTruncationShader();
    TypeTree tree;
    shaderrecords::Describe(shader, tree);
    dynamic_array<uint8_t> bytes = shaderrecords::Write(shader);
    {
        SerializedShader whole;
        ASSERT_TRUE(shaderrecords::Read(bytes, whole));
        ASSERT_TRUE(whole == shader);
    }
    // The stream ends with the 1-byte flag and 3 bytes of padding. Reading by the stored tree
    // never touches trailing padding, so it can only notice cuts that remove stored values.
    const size_t lastValueEnd = bytes.size() - 3;
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        // Only the first `size` bytes exist: the copy ends where the stream does.
        dynamic_array<uint8_t> cut;
        cut.assign(bytes.data(), bytes.data() + size);
        SerializedShader plain;
        EXPECT_FALSE(shaderrecords::Read(cut, plain)) << size;
        SerializedShader safe;
        bool safeRead = shaderrecords::SafeRead(tree, cut, cut.size(), safe);
        if (size < lastValueEnd)
        {
            EXPECT_FALSE(safeRead) << size;
        }
    }
}
