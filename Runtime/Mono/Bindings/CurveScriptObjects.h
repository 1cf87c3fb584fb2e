#pragma once
// Script AnimationCurve and Gradient objects are handle classes that own one native record each
// through their native-pointer field; the finalizer's call frees it. Records other bindings hand to
// scripts come from here, so that the finalizer frees them under the label they were made with and
// the runtime's shutdown frees those still held.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

template<class T> class AnimationCurveTpl;
typedef AnimationCurveTpl<float> AnimationCurve;
class Gradient;

// A new script object (no constructor run) owning a copy of `source`, or an empty record for
// null; null without the managed class.
ScriptingObjectPtr CreateScriptAnimationCurve(const AnimationCurve* source);
ScriptingObjectPtr CreateScriptGradient(const Gradient* source);

// From the binding registration: the records still held when the runtime shuts down go then.
void ReleaseScriptAnimationCurvesAtShutdown();
void ReleaseScriptGradientsAtShutdown();
