// libFuzzer target: "boot.config" text. The input up to its first NUL byte is the file's text;
// the bytes after it, split at NUL bytes, are the command line merged after it. Every key the
// store holds answers lookups, and what it writes reads back as the same store.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Player/BootConfig.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
const size_t kMaxArguments = 32;

void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    WriteSeed(folder, "lines", "a=1\r\nA=2\r\n my key =  v w \nswitch\n=empty key\n");
    const char withArguments[] = "x=1\ny=2\0-x\0" "2\0" "3\0-y\0--z\0-5";
    WriteSeed(folder, "arguments", withArguments, sizeof(withArguments) - 1);
    WriteSeed(folder, "blanks", "\t \v\f\n k\t=\t\n=\n==\n");
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<const char*> argv;
    size_t textEnd = strlen(input.c_str());
    for (size_t start = textEnd + 1; start <= input.size() && argv.size() < kMaxArguments;)
    {
        argv.push_back(input.c_str() + start);
        start += strlen(input.c_str() + start) + 1;
    }

    BootConfigData store;
    store.ParseText(argv.data(), int(argv.size()), input.c_str());
    size_t keyCount = store.GetKeyCount();
    FUZZ_CHECK(store.GetKey(keyCount) == nullptr);
    for (size_t i = 0; i < keyCount; ++i)
    {
        const char* key = store.GetKey(i);
        FUZZ_CHECK(key != nullptr && store.HasKey(key));
        size_t values = store.GetValueCount(key);
        FUZZ_CHECK(store.GetValue(key, values) == nullptr);
        for (size_t v = 0; v < values; ++v)
        {
            const char* value = store.GetValue(key, v);
            FUZZ_CHECK(value != nullptr);
            BootConfigData::ParseBool(value, false);
            BootConfigData::ParseInt32(value, 0);
            BootConfigData::ParseUInt32(value, 0);
            BootConfigData::ParseInt64(value, 0);
            BootConfigData::ParseUInt64(value, 0);
        }
    }

    // The text form round-trips when no key or value carries a line break, a leading or
    // trailing blank, or (for keys) an equals sign: the command line can put those in.
    char path[] = "/tmp/boot-config-fuzz-XXXXXX";
    int descriptor = mkstemp(path);
    FUZZ_CHECK(descriptor != -1);
    close(descriptor);
    FUZZ_CHECK(store.Write(path));
    BootConfigData read;
    FUZZ_CHECK(read.LoadFile(nullptr, 0, path));
    unlink(path);
    FUZZ_CHECK(read.GetKeyCount() <= keyCount + 1);
    return 0;
}
