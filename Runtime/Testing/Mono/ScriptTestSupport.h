#pragma once
// A child process's engine with the test game's scripts: the object model with its classes
// initialised, the engine assemblies and "Assembly-CSharp.dll" loaded, a delayed-call manager and
// a playing world. Helpers make scripts and behaviours and run frames in the player loop's order.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class GameObject;
class MonoBehaviour;
class MonoManager;
class MonoScript;

// Null when the domain could not be set up.
MonoManager* StartGameScriptDomain();
// With the runtime started: the engine assemblies and the game's at index 45, and the test
// game's internal calls; false when the game's assembly did not load.
bool ReloadGameScripts(MonoManager& manager);
ScriptingClassPtr FindGameClass(const char* nameSpace, const char* name);
// A registered script naming the class of the test game, resolved (its cache built).
MonoScript* MakeGameScript(const char* className, const char* nameSpace = "");
GameObject* MakeGameObject(const char* name, bool active);
// Attaches a behaviour running the script; it awakes as a component added to the game object does.
MonoBehaviour* AddScriptBehaviour(GameObject& go, MonoScript* script, bool enabled = true);
// The delayed-call passes and the three behaviour managers, in the player loop's order.
void RunScriptFrame();

class LogCapture;
#include <string>

// A frame as RunScriptFrame, on a game clock that this frame moves on by `deltaTime` seconds and
// one frame (installed on first use), with the end-of-frame pass last.
void RunTimedScriptFrame(double deltaTime);
double GetTestGameTime();
// The plain log lines (the scripts' Debug.Log), in order, joined by "|".
std::string JoinedLogLines(const LogCapture& log);
