// libFuzzer target: a Shader object read from arbitrary bytes, through the streamed reader (in
// either byte order) or the type-tree reader against the class's own tree, with an OpenGL Core,
// Vulkan or null renderer current. The first byte picks the road and the renderer. Whatever the
// bytes, the read stays inside them, every program entry the shader then offers lies inside its
// program data, and the shader is built into its runtime form (programs on the recording device)
// without leaving them.
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/Transfer.h"

using fuzzsupport::FuzzInput;

namespace
{
RecordingGfxDevice* s_FuzzDevice = nullptr;

const TypeTree& ShaderObjectTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        shaderruntimetests::EnsureShaderObjectModel();
        // The engine's own builder: stored records reach program creation.
        SetParsedShaderBuilder(nullptr);
        s_FuzzDevice = new RecordingGfxDevice();
        SetRealGfxDevice(s_FuzzDevice);
        SetGfxDevice(s_FuzzDevice);
        SetThreadGfxDevice(s_FuzzDevice);
        s_Tree = new TypeTree();
        Shader* sample = NewObject<Shader>();
        GenerateObjectTypeTree(*sample, *s_Tree);
        DestroySingleObject(sample);
    }
    return *s_Tree;
}

void ReadShaderStreamed(Shader& target, const dynamic_array<uint8_t>& bytes, bool otherByteOrder)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(kIgnoreHierarchyLinks, target.GetMemoryLabel(), otherByteOrder);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    target.TransferStreamedRead(transfer);
    (void)transfer.GetCachedReader().End();
}

void ReadShaderWithTree(Shader& target, const dynamic_array<uint8_t>& bytes, bool otherByteOrder)
{
    SafeBinaryRead transfer;
    const TransferInstructionFlags flags = kIgnoreHierarchyLinks | (otherByteOrder ? TransferInstructionFlags(kSwapEndianess) : 0);
    CachedReader& reader = transfer.Init(ShaderObjectTree().Root(), 0, bytes.size(), flags, target.GetMemoryLabel());
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    target.Reset();
    transfer.ReadObject(target);
    (void)transfer.End();
}

// A table of two entries per platform, stored as one LZ4 block of literals only.
void AddSeedSlice(ShaderStoredPrograms& programs, uint32_t platform)
{
    const uint8_t table[] = {2, 0, 0, 0, 20, 0, 0, 0, 2, 0, 0, 0, 22, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'x', 'y', 'z', uint8_t(platform)};
    programs.platforms.push_back(platform);
    programs.offsets.push_back(uint32_t(programs.compressedBlob.size()));
    programs.decompressedLengths.push_back(uint32_t(sizeof(table)));
    // 26 literals: token 0xF0, then 26 - 15.
    programs.compressedBlob.push_back(0xF0);
    programs.compressedBlob.push_back(uint8_t(sizeof(table) - 15));
    for (uint8_t byte : table)
        programs.compressedBlob.push_back(byte);
    programs.compressedLengths.push_back(uint32_t(sizeof(table) + 2));
}

void WriteShaderSeeds(const char* folder)
{
    ShaderObjectTree();
    ShaderStoredPrograms programs(kMemShader);
    for (uint32_t platform : {5u, 15u, 18u})
        AddSeedSlice(programs, platform);
    Shader* shader = NewObject<Shader>();
    shaderruntimetests::FillSerializedShader(*shader->GetSerializedForm(), "Seed/Shader",
        {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc{{{"LightMode", "Always"}}, "P"}}, {{"Queue", "Geometry"}}, 100}}, "Seed/Other");
    // Both stages of the pass name the two entries, so that mutations reach program creation.
    SerializedPass& pass = shader->GetSerializedForm()->m_SubShaders[0].m_Passes[0];
    pass.m_ProgramMask = (1u << kShaderProgramVertex) | (1u << kShaderProgramFragment);
    for (int kind : {int(kShaderProgramVertex), int(kShaderProgramFragment)})
        for (uint32_t entry : {0u, 1u})
        {
            SerializedSubProgram& record = pass.m_Programs[kind].m_SubPrograms.emplace_back();
            record.m_BlobIndex = entry;
            ShaderErrors errors;
            record.m_Channels.Bind(0, 12, true, errors);
            record.AddConstantBuffer("Seed", 20);
            record.AddVectorParam("_SeedColor", 0, 0, 0, 4);
            record.AddConstantBufferBinding("Seed", 1);
            record.AddTextureParam("_SeedTex", 0, 0, 2);
        }
    shader->GetDependencies().push_back(PPtr<Shader>());
    shader->SetProgramsToWrite(&programs);
    // Renderer choice 1 (choice bits 2-3): OpenGL Core.
    fuzzsupport::WriteObjectSeeds(folder, "shader", *shader, 1 << 2);
    shader->SetProgramsToWrite(nullptr);
    DestroySingleObject(shader);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteShaderSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ShaderObjectTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    const int32_t renderers[] = {4, 17, 21, 17};
    s_FuzzDevice->SetRenderer(renderers[(choice >> 2) & 3]);
    // Exactly the object's bytes: the sanitizer sees any read past them.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(input.Size());
    if (input.Size() != 0)
        memcpy(bytes.data(), input.Data(), input.Size());
    Shader* shader = NewObject<Shader>();
    if ((choice & 1) != 0)
        ReadShaderWithTree(*shader, bytes, (choice & 2) != 0);
    else
        ReadShaderStreamed(*shader, bytes, (choice & 2) != 0);
    const dynamic_array<uint8_t>& programData = shader->GetPlatformBlob();
    for (uint32_t index = 0; index < 4; ++index)
    {
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        if (shader->GetPlatformBlobEntry(index, &entry, &length))
            FUZZ_CHECK(entry >= programData.data() && size_t(entry - programData.data()) + length <= programData.size());
    }
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    DestroySingleObject(shader);
    s_FuzzDevice->ClearCalls();
    return 0;
}
