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
#include "bench/SampleFrame/BareScriptingRuntime.h"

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
    if (bare::StartScriptingRuntime(argv[1]) == nullptr)
        return 1;
    glViewport(0, 0, 320, 240);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    // The runtime is left running: the process ends here, as the frame probe ends the player.
    _Exit(0);
}
