// What the scripting runtime's own JIT clean-up costs, without the engine: the game's runtime is
// started from its data folder as the player starts it and at once shut down again with
// mono_jit_cleanup on the root domain. No thread of this program ever touches the runtime, so
// whatever the clean-up waits for is the runtime's own. The sample game's quit benchmark prints
// this beside its own figures: the player's quit leaves the clean-up out.
//   RuntimeCleanupReference DATA_FOLDER
#include <chrono>
#include <cstdio>
#include "bench/SampleFrame/BareScriptingRuntime.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: RuntimeCleanupReference DATA_FOLDER\n");
        return 2;
    }
    void* domain = nullptr;
    void* runtime = bare::StartScriptingRuntime(argv[1], &domain);
    if (runtime == nullptr)
        return 1;
    auto cleanup = reinterpret_cast<void (*)(void*)>(dlsym(runtime, "mono_jit_cleanup"));
    if (cleanup == nullptr)
    {
        fprintf(stderr, "the scripting runtime lacks mono_jit_cleanup\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    cleanup(domain);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("reference: the runtime's own JIT clean-up in a bare embedding takes %.3f s\n", seconds);
    return 0;
}
