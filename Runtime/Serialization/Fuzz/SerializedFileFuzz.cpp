// libFuzzer target: any bytes opened as a serialized file. A file the reader accepts has every
// object of the test class read on both roads the stored tree allows, and its tables looked up,
// so the checks made when the metadata loads are exercised by what uses them.
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/Testing/Serialization/SerializedFileTestClasses.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Transfer/TypeTree.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using serializedfiletests::TestAsset;

namespace
{
// Reading objects is the expensive part; a file with more is still opened whole.
const size_t kMaxObjectsRead = 64;

void SetUp()
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InitializeObjectModel();
    TypeManager::Get()->RegisterAllLinkedClasses();
    FUZZ_CHECK(TypeManager::Get()->AssignRuntimeTypeIndices());
}

void InitializeObjectModelOnce()
{
    static bool s_Done = false;
    if (!s_Done)
        SetUp();
    s_Done = true;
}

// The engine writer's part of the seed corpus: test objects in every format version and both
// byte orders, with and without type trees.
void WriteSeeds(const char* folder)
{
    TestAsset* asset = NewObject<TestAsset>();
    asset->m_Int = 7;
    asset->m_Text = "seed";
    asset->m_Values.push_back(3);
    for (int version = 2; version <= serializedfile::kNewestFormatVersion; ++version)
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
            for (int typeTrees = 0; typeTrees < (version >= 13 ? 2 : 1); ++typeTrees)
            {
                SerializedFileWriter writer(version, bigEndian != 0);
                writer.SetTypeTreesEnabled(version < 13 || typeTrees != 0);
                writer.AddExternalReference("library/other", GUID(1, 2, 3, 4), 0);
                if (version >= 11)
                    writer.AddScriptType(1, 5);
                writer.AddObject(1, *asset);
                writer.AddObject(2, *asset);
                dynamic_array<uint8_t> bytes(kMemTempAlloc);
                writer.WriteToBytes(bytes);
                std::string path = std::string(folder) + "/engine-v" + std::to_string(version) + (bigEndian ? "-be" : "-le") + (typeTrees ? "" : "-notrees");
                FILE* out = fopen(path.c_str(), "wb");
                if (out == nullptr || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
                {
                    fprintf(stderr, "cannot write %s\n", path.c_str());
                    exit(1);
                }
                fclose(out);
            }
    DestroySingleObject(asset);
}
}

// With TOVAN_FUZZ_WRITE_SEEDS set to a folder, writes the engine's seeds there and exits.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked([](const char* folder) {
        InitializeObjectModelOnce();
        WriteSeeds(folder);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelOnce();
    SerializedFile* file = SerializedFile::Create();
    if (file->OpenFromMemory(data, size, 0) == kSerializedFileLoadSucceeded)
    {
        const dynamic_array<ObjectTableEntry>& objects = file->GetObjects();
        for (size_t i = 0; i < objects.size() && i < kMaxObjectsRead; ++i)
        {
            int64_t id = objects[i].localIdentifier;
            const RTTI* type = nullptr;
            ScriptTypeReference script;
            MemLabelIdentifier label;
            file->GetObjectInfo(id, type, script, label);
            if (script.fileIndex > 0)
                (void)file->GetExternalReference(uint32_t(script.fileIndex - 1)).path.size();
            if (const TypeTree* tree = file->GetTypeTree(id))
                (void)tree->Dump();
            if (type != TestAsset::GetTypeStatic())
                continue;
            TestAsset* asset = NewObject<TestAsset>();
            const TypeTree* stored = nullptr;
            bool throughTree = false;
            (void)file->ReadObject(id, 1, true, &stored, &throughTree, *asset); // damaged objects fail, logged
            DestroySingleObject(asset);
        }
    }
    file->Release();
    return 0;
}
