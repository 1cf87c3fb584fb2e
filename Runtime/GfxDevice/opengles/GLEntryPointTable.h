#pragma once
// One function pointer per GL entry point of GLEntryPoints.inc; null while unresolved.
#include "Runtime/GfxDevice/opengles/GLTypes.h"

struct GLEntryPoints
{
#define GL_ENTRY_POINT(ret, name, params, args) ret (*name) params;
#define GL_EXTENSION_SLOT(ret, name, params, args) ret (*name) params;
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef GL_ENTRY_POINT
#undef GL_EXTENSION_SLOT
#undef GL_EXTENSION_FILL
};
