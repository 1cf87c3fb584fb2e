#pragma once
// The UI module's script calls and the one managed method the engine calls back.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// The four blocks, CanvasGroup, CanvasRenderer, Canvas with the profiler calls, then
// RectTransformUtility; and the domain callbacks that keep the managed method's cache current.
void RegisterUIBindings();

struct UIModuleScriptingClasses
{
    ScriptingMethodPtr sendWillRenderCanvases;
};

// Built on first use and again after every domain load; null while no domain is loaded. A missing
// method is logged once per domain and leaves its entry null.
UIModuleScriptingClasses* GetUIModuleScriptingClasses();
// Canvas.SendWillRenderCanvases, without arguments or target. With an exception slot the managed
// exception is stored there instead of being logged. Nothing without a domain or the method.
void InvokeSendWillRenderCanvases(ScriptingExceptionPtr* exceptionOut);

// The stream helpers of the CanvasRenderer block, for the UI's List<UIVertex> work.
void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
    ScriptingObjectPtr tangents, ScriptingObjectPtr indices);
void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
    ScriptingObjectPtr tangents);
void CanvasRenderer_SplitIndicesStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr indices);
