#pragma once
// What the director's script tests share, inside a child process: a domain with the director's
// assembly and the test scripts, the director module's manager and hooks on a test clock, test
// natives the scripts call, and frames run through the director's stages in the frame's order.
#include <string>
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class GameObject;
class Object;
class PlayableDirector;

namespace directortest
{
// False when the domain or the scripts did not load.
bool StartDirectorTestDomain();
ScriptingClassPtr TestClass(const char* name);
// A new managed object of the test class, constructed.
ScriptingObjectPtr NewTestObject(const char* name);
// A playable asset of the test class, as the engine object that holds it.
Object* NewAsset(const char* className);
// Calls a static method of DirectorTests.Calls and answers its string.
std::string CallText(const char* method, void** arguments);
// The behaviours' callback log since the last take.
std::string TakeLog();
// A director on a new game object (active or not), its asset set before it awakes.
PlayableDirector* AddDirector(Object* asset, bool activeObject = true, bool enabled = true, int32_t initialState = 1);
// One frame of the director manager's stages and the late-update behaviours on a clock of delta.
void RunDirectorFrame(float deltaTime);
}
