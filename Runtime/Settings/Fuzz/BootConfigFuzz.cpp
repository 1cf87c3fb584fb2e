// libFuzzer target: "boot.config" text. The input up to its first NUL byte is the file's text;
// the bytes after it, split at NUL bytes, are the command line merged after it. Every key the
// store holds answers lookups, and a store read from text alone writes and reads back the same.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Settings/BootConfig.h"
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

// Text alone round-trips through the written form: its keys and values hold no line break and
// no outer blanks (the command line can put those in). A key without values comes back with the
// empty value, since the written form cannot tell them apart.
void CheckRoundTrip(const BootConfigData& store)
{
    char path[] = "/tmp/boot-config-fuzz-XXXXXX";
    int descriptor = mkstemp(path);
    FUZZ_CHECK(descriptor != -1);
    close(descriptor);
    FUZZ_CHECK(store.Write(path));
    BootConfigData read;
    FUZZ_CHECK(read.LoadFile(nullptr, 0, path));
    unlink(path);
    size_t keyCount = store.GetKeyCount();
    FUZZ_CHECK(read.GetKeyCount() == keyCount);
    for (size_t i = 0; i < keyCount; ++i)
    {
        const char* key = store.GetKey(i);
        FUZZ_CHECK(strcmp(read.GetKey(i), key) == 0);
        size_t values = store.GetValueCount(key);
        if (values == 0)
        {
            FUZZ_CHECK(read.GetValueCount(key) == 1 && read.GetValue(key, 0)[0] == '\0');
            continue;
        }
        FUZZ_CHECK(read.GetValueCount(key) == values);
        for (size_t v = 0; v < values; ++v)
            FUZZ_CHECK(strcmp(read.GetValue(key, v), store.GetValue(key, v)) == 0);
    }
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
    if (argv.empty())
        CheckRoundTrip(store);
    return 0;
}
