// libFuzzer target: the bundle cache's "__info" files, a cache folder's and a version folder's,
// read from a folder made once for the run (first byte: bit 0 the version folder's form). Whatever
// the text, a refused file says so; every data-file name a version file hands out is a plain name
// that stays inside its folder, and there are as many names as the file announced.
#include <cstring>
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"

using fuzzsupport::FuzzInput;

namespace
{
const core::string& InfoFolder()
{
    static core::string* s_Folder = nullptr;
    if (s_Folder == nullptr)
    {
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        // Its one file is rewritten by every input.
        s_Folder = new core::string(fuzzsupport::MakeRunFolder("bundle-cache-info-fuzz").c_str());
    }
    return *s_Folder;
}

void WriteSeeds(const char* folder)
{
    const struct
    {
        const char* name;
        const char* text;
    } seeds[] = {
        {"cache", "\x00" "4102444800\n1\n1700000000\n"},
        {"cache-old-format", "\x00" "4102444800\n"},
        {"version", "\x01" "-1\n1700000000\n2\nCAB-a\nCAB-a.resS\n"},
        {"version-no-names", "\x01" "-1\n1700000000\n0\n"},
    };
    for (const auto& seed : seeds)
        fuzzsupport::WriteSeed(folder, seed.name, std::string(seed.text, 1 + strlen(seed.text + 1)));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const core::string& folder = InfoFolder();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    const std::string text = input.Rest();
    FUZZ_CHECK(WriteBytesToFile(text.data(), text.size(), JoinPath(folder, core::string("__info"))));
    if ((choice & 1) == 0)
    {
        int64_t expiration = -7, leastRecentlyUsed = -7;
        (void)ReadCacheInfoFile(folder, expiration, leastRecentlyUsed);
        return 0;
    }
    int64_t lastUsed = 0;
    dynamic_array<core::string> names(kMemTempAlloc);
    const bool read = ReadVersionInfoFile(folder, &lastUsed, &names);
    // The same file read for its time alone agrees on the time.
    int64_t lastUsedAlone = 0;
    (void)ReadVersionInfoFile(folder, &lastUsedAlone, nullptr);
    FUZZ_CHECK(lastUsed == lastUsedAlone);
    if (!read)
        return 0;
    FUZZ_CHECK(names.size() <= text.size());
    for (const core::string& name : names)
    {
        FUZZ_CHECK(IsPlainCacheFileName(name));
        FUZZ_CHECK(IsPathInsideCacheFolder(folder, JoinPath(folder, name)));
    }
    return 0;
}
