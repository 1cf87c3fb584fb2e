// libFuzzer target: any bytes read as a stored shader, by the plain reader and by the reader that
// follows the stored type tree. A stream the plain reader accepts is written back; that form must
// then read and write again to the same bytes.
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

namespace
{
dynamic_array<uint8_t> WriteShader(SerializedShader& shader)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(0, false);
    transfer.GetCachedWriter().InitWrite(target);
    transfer.Transfer(shader, "Base");
    (void)transfer.GetCachedWriter().CompleteWriting(); // a growing byte array takes every write
    return bytes;
}

bool ReadShader(const dynamic_array<uint8_t>& bytes, SerializedShader& shader)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, kMemShader, false);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    transfer.Transfer(shader, "Base");
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

const TypeTree& ShaderTree()
{
    static TypeTree* s_Tree = [] {
        TypeTree* tree = new TypeTree();
        SerializedShader shader;
        GenerateTypeTreeTransfer generate(*tree, 0, &shader, int32_t(sizeof(shader)));
        generate.Transfer(shader, "Base");
        return tree;
    }();
    return *s_Tree;
}

bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    return a.size() == b.size() && (a.size() == 0 || memcmp(a.data(), b.data(), a.size()) == 0);
}

void WriteSeeds(const char* folder)
{
    SerializedShader shader;
    shader.m_Name = "Seed";
    dynamic_array<core::string> attributes;
    attributes.push_back(core::string("Extra"));
    shader.m_PropInfo.AddColor("_Color", "Colour", attributes, 1, 0, 0, 1);
    SerializedPass pass;
    pass.m_ProgramMask = 1u << kShaderProgramVertex;
    SerializedSubProgram sub;
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{0, 0});
    sub.m_KeywordSet.Enable(2);
    sub.m_VectorParams.resize(2);
    sub.m_VectorParams[0].m_Name = "_A";
    sub.m_ConstantBuffers.resize(1);
    sub.m_ConstantBuffers[0].m_MatrixParams.resize(1);
    sub.m_Samplers.resize(1);
    pass.m_Programs[kShaderProgramVertex].m_SubPrograms.push_back(sub);
    pass.m_Tags.tags[ShaderTagNameToID("LIGHTMODE")] = ShaderTagNameToID("Always");
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    dynamic_array<uint8_t> bytes = WriteShader(shader);
    fuzzsupport::WriteSeed(folder, "one-pass", bytes.data(), bytes.size());
    SerializedShader empty;
    bytes = WriteShader(empty);
    fuzzsupport::WriteSeed(folder, "empty", bytes.data(), bytes.size());
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the input's bytes: the sanitizer sees any read past them.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        memcpy(bytes.data(), data, size);

    {
        SerializedShader safe;
        SafeBinaryRead transfer;
        CachedReader& reader = transfer.Init(ShaderTree().Root(), 0, size, 0, kMemShader);
        ByteArrayCacheReader source(bytes);
        reader.InitRead(source, 0, size);
        safe.Transfer(transfer);
        transfer.End();
    }

    SerializedShader shader;
    if (!ReadShader(bytes, shader))
        return 0;
    // The first write settles what one read and write normalise (name tables, texts the
    // registries fold); from there the form is stable.
    dynamic_array<uint8_t> written = WriteShader(shader);
    SerializedShader back;
    FUZZ_CHECK(ReadShader(written, back));
    dynamic_array<uint8_t> again = WriteShader(back);
    FUZZ_CHECK(SameBytes(written, again));
    return 0;
}
