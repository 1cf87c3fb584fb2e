#pragma once
// The native texture behind a script receiver, and the checks every pixel call makes first.
// Raising a script exception unwinds past native frames without running destructors, so callers
// raise before they own anything.
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

template<class T>
T& TextureReceiver(ScriptingObjectPtr self)
{
    T* texture = EngineObjectAs<T>(self);
    if (texture == nullptr)
        RaiseNullException();
    return *texture;
}

// Scripts reach pixels only through the CPU copy, which a texture keeps while it is readable.
inline void RaiseUnlessReadable(const Texture& texture)
{
    if (!texture.IsReadable())
        RaiseTovanException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the "
                            "Texture Import Settings.",
                            texture.GetName());
}

template<class T>
T& ReadableTextureReceiver(ScriptingObjectPtr self)
{
    T& texture = TextureReceiver<T>(self);
    RaiseUnlessReadable(texture);
    return texture;
}

// Element 0 of a script array of T, null for a null or empty array.
template<class T>
T* ScriptArrayElements(ScriptingArrayPtr array)
{
    return array != nullptr && GetScriptingArrayLength(array) > 0 ? static_cast<T*>(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(T)))) : nullptr;
}

inline int32_t ScriptArrayLength(ScriptingArrayPtr array) { return array != nullptr ? GetScriptingArrayLength(array) : 0; }

// Binds a texture made for a script's constructor to the wrapper being constructed and awakens
// it as made from code.
void BindCreatedTexture(ScriptingObjectPtr wrapper, Texture& texture);
