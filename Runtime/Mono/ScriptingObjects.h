#pragma once
// Managed strings, arrays and objects, through the runtime's fixed 64-bit object layout where
// that saves a runtime call and through the runtime table otherwise. All functions run on
// threads attached to the runtime.
#include <cstdint>
#include <cstring>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// Strings. A null managed string reads as empty text.
core::string ScriptingStringToUtf8(ScriptingStringPtr string);
core::string ScriptingObjectToUtf8String(ScriptingObjectPtr object);
ScriptingStringPtr CreateScriptingString(const char* utf8);
ScriptingStringPtr CreateScriptingStringFromEngineString(const core::string& text);
ScriptingStringPtr CreateScriptingStringFromUtf16(const uint16_t* text);
ScriptingStringPtr CreateScriptingStringWithLength(const char* utf8, int32_t length);
ScriptingStringPtr CreateScriptingStringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingStringPtr CreateEmptyScriptingString(ScriptingStringPtr* out);
int32_t GetScriptingStringLength(ScriptingStringPtr string);
int32_t GetScriptingStringLengthUnchecked(ScriptingStringPtr string);
const uint16_t* GetScriptingStringChars(ScriptingStringPtr string);

// Arrays. The element-size argument of the creation functions is ignored: the runtime knows it
// from the class. Indices are not checked: callers keep them inside the array.
ScriptingArrayPtr CreateScriptingArray(ScriptingClassPtr elementClass, int32_t elementSize, int32_t length);
ScriptingArrayPtr CreateScriptingArray2D(ScriptingClassPtr elementClass, int32_t elementSize, int32_t size0, int32_t size1);
ScriptingArrayPtr CreateScriptingArray3D(ScriptingClassPtr elementClass, int32_t elementSize, int32_t size0, int32_t size1, int32_t size2);
ScriptingClassPtr GetScriptingArrayClass(ScriptingClassPtr elementClass, int32_t rank);
int32_t GetScriptingArrayElementSizeOfArrayClass(ScriptingClassPtr arrayClass);
int32_t GetScriptingArrayElementSize(ScriptingClassPtr elementClass);
// Inline: readers call these once per array, and the length load is often the first touch of a
// cold array, which the processor should reach without a call in front of it.
inline void* GetScriptingArrayElementPtr(ScriptingArrayPtr array, int32_t index, int32_t elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayElementsOffset + static_cast<int64_t>(index) * elementSize;
}
ScriptingObjectPtr* GetScriptingArrayElementSlot(ScriptingArrayPtr array, int32_t index);
ScriptingObjectPtr GetScriptingArrayObjectElement(ScriptingArrayPtr array, int32_t index);
ScriptingStringPtr GetScriptingArrayStringElement(ScriptingArrayPtr array, int32_t index);
// Stores go through the runtime's write barrier, which every collector needs to see them.
void SetScriptingArrayObjectElement(ScriptingArrayPtr array, int32_t index, ScriptingObjectPtr object);
void SetScriptingArrayStringElement(ScriptingArrayPtr array, int32_t index, ScriptingStringPtr string);
int32_t GetScriptingArrayLength(ScriptingArrayPtr array);
inline int32_t GetScriptingArrayLengthUnchecked(ScriptingArrayPtr array)
{
    int32_t length;
    std::memcpy(&length, reinterpret_cast<const char*>(array) + kScriptingArrayLengthOffset, sizeof(length));
    return length;
}
// Rewrites the length an array shows to scripts; a reused buffer shows each call's count and gets
// its true length back afterwards. Never above the length it was created with.
void SetScriptingArrayLengthUnchecked(ScriptingArrayPtr array, int32_t length);
// Stores a managed reference into a field or slot of managed memory, through the write barrier.
void StoreScriptingReference(void* slot, ScriptingObjectPtr value);

// Objects.
ScriptingClassPtr GetScriptingObjectClass(ScriptingObjectPtr object);
ScriptingObjectPtr CreateScriptingObject(ScriptingClassPtr klass);
void InvokeScriptingDefaultConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exceptionOut);
void RunScriptingDefaultConstructor(ScriptingObjectPtr object);
ScriptingObjectPtr CreateAndConstructScriptingObject(ScriptingClassPtr klass, ScriptingExceptionPtr* exceptionOut);
// The managed object's first field: the native object it stands for (null clears it).
void SetScriptingObjectCachedPtr(ScriptingObjectPtr object, void* nativeObject);
void* GetScriptingObjectCachedPtr(ScriptingObjectPtr object);
inline ScriptingObjectPtr ScriptingNullForClass(ScriptingClassPtr) { return nullptr; }
ScriptingObjectPtr BoxScriptingValue(ScriptingClassPtr klass, void* value);
void* UnboxScriptingObject(ScriptingObjectPtr object);
bool UnboxScriptingBoolean(ScriptingObjectPtr object);
int32_t UnboxScriptingInt(ScriptingObjectPtr object);
ScriptingSystemTypeObjectPtr GetScriptingSystemType(ScriptingClassPtr klass);

// Logs a managed exception: in full once the engine's managed helpers are loaded, before that
// its class and message.
void LogScriptingExceptionBrief(ScriptingExceptionPtr exception);
