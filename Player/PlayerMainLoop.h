#pragma once
// The player's main loop: the splash phase while the first scene loads behind it, then one
// player-loop frame per pass (or only the while-paused callbacks while paused), until a quit is
// accepted. Threads: main thread only.
struct PlayerStartupOptions;
class AsyncOperation;

struct MainLoopState
{
    bool splashRunning = false;
    // The first scene's load, held back while the splash shows; released when it hands over.
    AsyncOperation* firstSceneOperation = nullptr;
    bool quitAccepted = false;
    // The process's status once the loop ends: 1 when a batch run could not load its game.
    int exitStatus = 0;
};

// One pass; false once the loop has ended.
bool RunPlayerMainLoopPass(const PlayerStartupOptions& options, MainLoopState& loop);
void RunPlayerMainLoop(const PlayerStartupOptions& options, MainLoopState& loop);
