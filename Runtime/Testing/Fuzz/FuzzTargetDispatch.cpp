// The one libFuzzer executable that serves the fuzz targets linked into it (cmake/Fuzz.cmake).
// Each target is started through a link named after it (<build>/fuzz/<Name>), so every target keeps
// its own command line: the name it was started under picks the harness, whose entry points were
// renamed at compile time to TovanFuzzRun_<Name> and TovanFuzzStart_<Name>.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A harness without its own initialisation leaves its start entry undefined: the weak reference
// is then null.
#define TOVAN_FUZZ_TARGET(name)                                                  \
    extern "C" int TovanFuzzRun_##name(const uint8_t* data, size_t size);       \
    extern "C" __attribute__((weak)) int TovanFuzzStart_##name(int* argc, char*** argv);
#include "FuzzTargetTable.inc"
#undef TOVAN_FUZZ_TARGET

namespace
{
struct FuzzTarget
{
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    int (*start)(int* argc, char*** argv);
};

const FuzzTarget kTargets[] = {
#define TOVAN_FUZZ_TARGET(name) {#name, TovanFuzzRun_##name, TovanFuzzStart_##name},
#include "FuzzTargetTable.inc"
#undef TOVAN_FUZZ_TARGET
};

const FuzzTarget* s_Chosen = nullptr;

const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* name = BaseName((*argv)[0]);
    for (const FuzzTarget& target : kTargets)
    {
        if (strcmp(target.name, name) == 0)
        {
            s_Chosen = &target;
            break;
        }
    }
    if (s_Chosen == nullptr)
    {
        fprintf(stderr, "'%s' is the name of no fuzz target in this executable; start a target through its link "
                        "in the same folder (the targets are listed in targets.tsv there)\n", name);
        exit(2);
    }
    return s_Chosen->start != nullptr ? s_Chosen->start(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return s_Chosen->run(data, size);
}
