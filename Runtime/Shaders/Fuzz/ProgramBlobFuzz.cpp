// libFuzzer target: any bytes as one program blob entry, and as a decompressed platform blob whose
// entries are then parsed. Nothing may read outside the input, and an entry that fails to parse
// must leave the keyword registry as it was.
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/Testing/Shaders/ProgramBlobBytes.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
void WriteProgramBlobSeeds(const char* folder)
{
    std::vector<uint8_t> minimal = programblobbytes::MinimalEntry(6);
    fuzzsupport::WriteSeed(folder, "minimal-entry", minimal.data(), minimal.size());
    std::vector<uint8_t> code = programblobbytes::CodeEntry(4, {"FUZZ_SEED_A", "FUZZ_SEED_B"}, "void main() {}", {{0, 12}, {3, 13}});
    fuzzsupport::WriteSeed(folder, "code-entry", code.data(), code.size());
    std::vector<uint8_t> table = programblobbytes::PlatformTable({minimal, code});
    fuzzsupport::WriteSeed(folder, "platform-table", table.data(), table.size());
}

void ParseEntry(const uint8_t* begin, const uint8_t* end)
{
    int before = GetShaderKeywordCount();
    (void)GpuProgramBlob::ReadProgramType(begin, end);
    SerializedSubProgram* program = GpuProgramBlob::Parse(begin, end);
    if (program == nullptr)
        FUZZ_CHECK(GetShaderKeywordCount() == before);
    GpuProgramBlob::Release(program);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    fuzzsupport::WriteSeedsIfAsked(WriteProgramBlobSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the input's bytes: the sanitizer sees any read past them.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        memcpy(bytes.data(), data, size);
    ParseEntry(bytes.data(), bytes.data() + bytes.size());

    if (IsPlatformBlobTableValid(bytes.data(), bytes.size()))
    {
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        for (uint32_t i = 0; i < 16 && GetPlatformBlobEntry(bytes, i, &entry, &length); ++i)
        {
            FUZZ_CHECK(entry >= bytes.data() && entry + length <= bytes.data() + bytes.size());
            ParseEntry(entry, entry + length);
        }
    }
    return 0;
}
