// The least a player must do before its first frame, written by hand: it opens the same 320 × 240
// SDL2 window with the same OpenGL 4.5 core context as the sample game, starts the same scripting
// runtime from the game's data folder (the runtime library, its configuration and the core
// library the player loads), clears the back buffer once and presents it. The start-up of the
// sample game is timed against it as a whole process.
//   StartupReference DATA_FOLDER
#include <SDL2/SDL.h>
#include <algorithm>
#include <dlfcn.h>
#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using SetDirsFunction = void (*)(const char*, const char*);
using SetPathsFunction = void (*)(const char*);
using ConfigParseFunction = void (*)(const char*);
using JitInitFunction = void* (*)(const char*, const char*);

// Starts the runtime as the player does: its library loaded into the global scope, the assembly
// and configuration folders of the data folder, the configuration read, the root domain made.
bool StartScriptingRuntime(const std::string& data)
{
    const std::string library = data + "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so";
    void* runtime = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (runtime == nullptr)
    {
        fprintf(stderr, "cannot load the scripting runtime %s: %s\n", library.c_str(), dlerror());
        return false;
    }
    auto setDirs = reinterpret_cast<SetDirsFunction>(dlsym(runtime, "mono_set_dirs"));
    auto setPaths = reinterpret_cast<SetPathsFunction>(dlsym(runtime, "mono_set_assemblies_path_null_separated"));
    auto configParse = reinterpret_cast<ConfigParseFunction>(dlsym(runtime, "mono_config_parse"));
    auto jitInit = reinterpret_cast<JitInitFunction>(dlsym(runtime, "mono_jit_init_version"));
    if (setDirs == nullptr || setPaths == nullptr || configParse == nullptr || jitInit == nullptr)
    {
        fprintf(stderr, "the scripting runtime %s lacks its start-up functions\n", library.c_str());
        return false;
    }
    const std::string managed = data + "/Managed";
    setDirs(managed.c_str(), (data + "/MonoBleedingEdge/etc").c_str());
    // One folder, ended by two nulls.
    setPaths((managed + std::string(2, '\0')).c_str());
    configParse(nullptr);
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
    // The player's collector settings as well: the same runtime, started the same way.
    const unsigned processors = std::thread::hardware_concurrency();
    setenv("GC_MARKERS", std::to_string(processors == 0 ? 1u : std::min(processors, 4u)).c_str(), 0);
    if (jitInit("Root Domain", "v4.0.30319") == nullptr)
    {
        fprintf(stderr, "the scripting runtime did not start\n");
        return false;
    }
    return true;
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: StartupReference DATA_FOLDER\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("StartupReference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
    {
        fprintf(stderr, "no OpenGL 4.5 core window: %s\n", SDL_GetError());
        return 1;
    }
    if (!StartScriptingRuntime(argv[1]))
        return 1;
    glViewport(0, 0, 320, 240);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    // The runtime is left running: the process ends here, as the frame probe ends the player.
    _Exit(0);
}
