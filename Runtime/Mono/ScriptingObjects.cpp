/*
 * Creates, reads and writes managed strings, arrays and objects for native code, partly through
 * the runtime's function table and partly at fixed offsets in an object's memory. Creation uses
 * the calling thread's current domain, so the thread needs one. Text is mostly UTF-8 on the native
 * side and UTF-16 on the managed side. The array setters all go through one store with a write
 * barrier. Allocation and construction are separate steps, and what a constructor throws comes
 * back through an out pointer or ends in the log.
 */
#include "Runtime/Mono/ScriptingObjects.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Encoding/UTF16Narrowing.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
// Copies the bytes with memcpy, so the offset needs no particular alignment for T. Nothing is
// checked: the object must not be null and the offset must suit its actual class.
template<class T>
T ReadAt(const void* object, size_t offset)
{
    T value;
    memcpy(&value, static_cast<const char*>(object) + offset, sizeof(T));
    return value;
}

const int32_t kAsciiFastPathLimit = 256;
const size_t kFormatBufferSize = 5120;

// Copies the text and gives the original back to the runtime's allocator, so the pointer is dead
// afterwards. Null becomes an empty string.
core::string TakeRuntimeText(char* text)
{
    core::string result(text != nullptr ? text : "");
    if (text != nullptr)
        g_ScriptingRuntime.mono_tovan_g_free(text);
    return result;
}

ScriptingStringPtr OrEmptyString(ScriptingStringPtr string)
{
    return string != nullptr ? string : g_ScriptingRuntime.mono_string_new_wrapper("");
}

// Gives the runtime's element-type code, for example 14 for the string class, which callers
// compare before they treat an object as that type.
int ClassTypeKind(ScriptingClassPtr klass)
{
    return g_ScriptingRuntime.mono_type_get_type(g_ScriptingRuntime.mono_class_get_type(klass));
}
}

core::string ScriptingStringToUtf8(ScriptingStringPtr string)
{
    if (string == nullptr)
        return core::string();
    int32_t length = GetScriptingStringLengthUnchecked(string);
    // Short text is narrowed on the stack, without a runtime allocation. 256 ASCII characters fill
    // the buffer exactly, with no room for a terminator, which is why the length is passed along.
    // A string of 257 units, or one the narrowing refuses, takes the runtime's UTF-8 conversion
    // below.
    if (length <= kAsciiFastPathLimit)
    {
        char buffer[kAsciiFastPathLimit];
        if (ConvertUTF16ToASCII(buffer, GetScriptingStringChars(string), length))
            return core::string(buffer, static_cast<size_t>(length));
    }
    return TakeRuntimeText(g_ScriptingRuntime.mono_string_to_utf8(string));
}

core::string ScriptingObjectToUtf8String(ScriptingObjectPtr object)
{
    // The class is tested before the cast: a boxed int gives an empty string, not its digits.
    if (object == nullptr || ClassTypeKind(GetScriptingObjectClass(object)) != kScriptingTypeString)
        return core::string();
    return TakeRuntimeText(g_ScriptingRuntime.mono_string_to_utf8(reinterpret_cast<ScriptingStringPtr>(object)));
}

ScriptingStringPtr CreateScriptingString(const char* utf8)
{
    // The first byte is read without a test, so the pointer must not be null.
    if (utf8[0] == '\0')
        return g_ScriptingRuntime.mono_tovan_string_empty_wrapper();
    return OrEmptyString(g_ScriptingRuntime.mono_string_new_wrapper(utf8));
}

ScriptingStringPtr CreateScriptingStringFromEngineString(const core::string& text)
{
    return CreateScriptingString(text.c_str());
}

ScriptingStringPtr CreateScriptingStringFromUtf16(const uint16_t* text)
{
    if (text[0] == 0)
        return g_ScriptingRuntime.mono_tovan_string_empty_wrapper();
    return OrEmptyString(g_ScriptingRuntime.mono_string_from_utf16(text));
}

// The length counts bytes, not characters. The first byte is read even when the length is 0, and a
// zero there gives the empty string whatever the length.
ScriptingStringPtr CreateScriptingStringWithLength(const char* utf8, int32_t length)
{
    if (utf8[0] == '\0')
        return g_ScriptingRuntime.mono_tovan_string_empty_wrapper();
    return OrEmptyString(g_ScriptingRuntime.mono_string_new_len(g_ScriptingRuntime.mono_domain_get(), utf8, static_cast<uint32_t>(length)));
}

ScriptingStringPtr CreateScriptingStringFormat(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    // Longer text is cut but still terminated: a result of 6000 bytes arrives as its first 5119.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return g_ScriptingRuntime.mono_string_new_wrapper(buffer);
}

ScriptingStringPtr CreateEmptyScriptingString(ScriptingStringPtr* out)
{
    *out = g_ScriptingRuntime.mono_string_new_wrapper("");
    return *out;
}

int32_t GetScriptingStringLength(ScriptingStringPtr string)
{
    return string != nullptr ? GetScriptingStringLengthUnchecked(string) : 0;
}

int32_t GetScriptingStringLengthUnchecked(ScriptingStringPtr string)
{
    return ReadAt<int32_t>(string, kScriptingStringLengthOffset);
}

// Points into the string object itself, where 3 units occupy bytes 20 to 25. The pointer goes
// stale if the collector moves the string, and null is not caught.
const uint16_t* GetScriptingStringChars(ScriptingStringPtr string)
{
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(string) + kScriptingStringCharsOffset);
}

// The length must not be negative, because the cast to an unsigned type turns -1 into the largest
// value.
ScriptingArrayPtr CreateScriptingArray(ScriptingClassPtr elementClass, int32_t elementSize, int32_t length)
{
    return g_ScriptingRuntime.mono_array_new(g_ScriptingRuntime.mono_domain_get(), elementClass, static_cast<uintptr_t>(length));
}

ScriptingArrayPtr CreateScriptingArray2D(ScriptingClassPtr elementClass, int32_t elementSize, int32_t size0, int32_t size1)
{
    return g_ScriptingRuntime.mono_tovan_array_new_2d(g_ScriptingRuntime.mono_domain_get(), elementClass, static_cast<uint64_t>(size0),
        static_cast<uint64_t>(size1));
}

ScriptingArrayPtr CreateScriptingArray3D(ScriptingClassPtr elementClass, int32_t elementSize, int32_t size0, int32_t size1, int32_t size2)
{
    return g_ScriptingRuntime.mono_tovan_array_new_3d(g_ScriptingRuntime.mono_domain_get(), elementClass, static_cast<uint64_t>(size0),
        static_cast<uint64_t>(size1), static_cast<uint64_t>(size2));
}

ScriptingClassPtr GetScriptingArrayClass(ScriptingClassPtr elementClass, int32_t rank)
{
    return g_ScriptingRuntime.mono_array_class_get(elementClass, static_cast<uint32_t>(rank));
}

// Takes the array's class, where GetScriptingArrayElementSize takes the element's. For byte[] this
// gives 1; the other function, given byte[], would answer 8, the size of a reference.
int32_t GetScriptingArrayElementSizeOfArrayClass(ScriptingClassPtr arrayClass)
{
    return g_ScriptingRuntime.mono_array_element_size(arrayClass);
}

int32_t GetScriptingArrayElementSize(ScriptingClassPtr elementClass)
{
    return g_ScriptingRuntime.mono_class_array_element_size(elementClass);
}

// Meant for arrays of references, whose elements are 8 bytes apart: index 3 lies 24 bytes past the
// first. The slot lies inside the array, so writes to it go through StoreScriptingReference and
// not through plain assignment.
ScriptingObjectPtr* GetScriptingArrayElementSlot(ScriptingArrayPtr array, int32_t index)
{
    return static_cast<ScriptingObjectPtr*>(GetScriptingArrayElementPtr(array, index, sizeof(void*)));
}

ScriptingObjectPtr GetScriptingArrayObjectElement(ScriptingArrayPtr array, int32_t index)
{
    return *GetScriptingArrayElementSlot(array, index);
}

ScriptingStringPtr GetScriptingArrayStringElement(ScriptingArrayPtr array, int32_t index)
{
    return reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObjectElement(array, index));
}

// The barrier tells the collector about the new reference. After a plain store, a generational
// collection could miss a young object that only an old one refers to, and free it.
void StoreScriptingReference(void* slot, ScriptingObjectPtr value)
{
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(slot, value);
}

void SetScriptingArrayObjectElement(ScriptingArrayPtr array, int32_t index, ScriptingObjectPtr object)
{
    StoreScriptingReference(GetScriptingArrayElementSlot(array, index), object);
}

void SetScriptingArrayStringElement(ScriptingArrayPtr array, int32_t index, ScriptingStringPtr string)
{
    SetScriptingArrayObjectElement(array, index, reinterpret_cast<ScriptingObjectPtr>(string));
}

int32_t GetScriptingArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? GetScriptingArrayLengthUnchecked(array) : 0;
}

// Rewrites just the four length bytes; the allocated storage keeps its size. The new length must
// not exceed the count the array was created with, or element access would run past its memory.
void SetScriptingArrayLengthUnchecked(ScriptingArrayPtr array, int32_t length)
{
    std::memcpy(reinterpret_cast<char*>(array) + kScriptingArrayLengthOffset, &length, sizeof(length));
}

ScriptingClassPtr GetScriptingObjectClass(ScriptingObjectPtr object)
{
    return g_ScriptingRuntime.mono_object_get_class(object);
}

ScriptingObjectPtr CreateScriptingObject(ScriptingClassPtr klass)
{
    return g_ScriptingRuntime.mono_object_new(g_ScriptingRuntime.mono_domain_get(), klass);
}

// The caller sets the exception variable to null beforehand, because the return for an unattached
// thread does not write it.
void InvokeScriptingDefaultConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exceptionOut)
{
    // Checked before any runtime call, and by the thread's domain: the runtime aborts the process
    // when a thread it does not know asks it even for its own thread object or the object's class.
    if (!HasCurrentScriptingDomain())
    {
        LogMessage("Thread is not attached to scripting runtime", 0, __FILE__, __LINE__, kLogError | kLogDontExtractStacktrace);
        return;
    }
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    GetScriptingClassMethods(GetScriptingObjectClass(object), methods);
    ScriptingMethodPtr constructor = nullptr;
    for (ScriptingMethodPtr method : methods)
    {
        if (strcmp(GetScriptingMethodName(method), ".ctor") == 0 && GetScriptingMethodParamCount(method) == 0)
        {
            constructor = method;
            break;
        }
    }
    // A class without a parameterless constructor is no failure: the object stays as it was and no
    // exception is reported.
    if (constructor == nullptr)
    {
        *exceptionOut = nullptr;
        return;
    }
    // With an exception slot passed, the runtime stores what the constructor throws there instead
    // of letting it run on through native code.
    g_ScriptingRuntime.mono_runtime_invoke(constructor, object, nullptr, reinterpret_cast<MonoObject**>(exceptionOut));
}

void RunScriptingDefaultConstructor(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    InvokeScriptingDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogScriptingExceptionBrief(exception);
}

// The object comes back even when its constructor threw, so the caller has to look at the
// exception too. If allocation gives null, exceptionOut is not written.
ScriptingObjectPtr CreateAndConstructScriptingObject(ScriptingClassPtr klass, ScriptingExceptionPtr* exceptionOut)
{
    ScriptingObjectPtr object = CreateScriptingObject(klass);
    if (object != nullptr)
        InvokeScriptingDefaultConstructor(object, exceptionOut);
    return object;
}

// For wrappers of engine objects only: in another class the 8 bytes at offset 16 belong to
// something else and would be overwritten.
void SetScriptingObjectCachedPtr(ScriptingObjectPtr object, void* nativeObject)
{
    // A native address, not a managed reference: no write barrier.
    memcpy(reinterpret_cast<char*>(object) + kScriptingCachedPtrOffset, &nativeObject, sizeof(nativeObject));
}

void* GetScriptingObjectCachedPtr(ScriptingObjectPtr object)
{
    return ReadAt<void*>(object, kScriptingCachedPtrOffset);
}

ScriptingObjectPtr BoxScriptingValue(ScriptingClassPtr klass, void* value)
{
    return g_ScriptingRuntime.mono_value_box(g_ScriptingRuntime.mono_domain_get(), klass, value);
}

// The result points into the boxed object and is no copy, so it is good only while that object
// stays alive and in place.
void* UnboxScriptingObject(ScriptingObjectPtr object)
{
    return g_ScriptingRuntime.mono_object_unbox(object);
}

bool UnboxScriptingBoolean(ScriptingObjectPtr object)
{
    if (object == nullptr || ClassTypeKind(GetScriptingObjectClass(object)) != kScriptingTypeBoolean)
        return false;
    return ReadAt<uint8_t>(object, kScriptingObjectHeaderSize) != 0;
}

// Null or a box of another type gives -1, which looks the same as a boxed -1. The type must match
// exactly: a boxed long is not narrowed.
int32_t UnboxScriptingInt(ScriptingObjectPtr object)
{
    if (object == nullptr || ClassTypeKind(GetScriptingObjectClass(object)) != kScriptingTypeInt32)
        return -1;
    return ReadAt<int32_t>(object, kScriptingObjectHeaderSize);
}

ScriptingSystemTypeObjectPtr GetScriptingSystemType(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingTypePtr type = g_ScriptingRuntime.mono_class_get_type(klass);
    if (type == nullptr)
        return nullptr;
    return g_ScriptingRuntime.mono_type_get_object(g_ScriptingRuntime.mono_domain_get(), type);
}

void LogScriptingExceptionBrief(ScriptingExceptionPtr exception)
{
    if (exception == nullptr)
        return;
    // Once the engine's managed helpers are there, the exception gets its full text and trace.
    CoreScriptingClasses* classes = GetCoreScriptingClassesIfBuilt();
    // If the manager, the class cache or the managed helper is missing, the code below reads the
    // message field directly and runs no managed code.
    if (GetMonoManagerPtr() != nullptr && classes != nullptr && classes->Method(kCoreExtractStringFromExceptionInternal) != nullptr)
    {
        LogScriptingException(exception, 0, nullptr, true);
        return;
    }
    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(exception);
    ScriptingClassPtr klass = GetScriptingObjectClass(object);
    core::string message;
    ScriptingFieldPtr messageField = nullptr;
    // The field belongs to the base exception class, so the search climbs from the thrown class
    // through its parents and stops at the first match.
    for (ScriptingClassPtr c = klass; c != nullptr && messageField == nullptr; c = GetScriptingClassParent(c))
        messageField = FindScriptingField(c, "_message");
    if (messageField != nullptr)
    {
        ScriptingStringPtr text = nullptr;
        g_ScriptingRuntime.mono_field_get_value(object, messageField, &text);
        message = ScriptingStringToUtf8(text);
    }
    // Names the thrown class, not the one that declares the field: a System.Exception with the
    // message "x" is logged as "System.Exception: x". A null message leaves nothing after the
    // colon.
    LogFormatted(kLogScriptingException, __FILE__, __LINE__, 0, "%s.%s: %s", GetScriptingClassNamespace(klass), GetScriptingClassName(klass),
        message.c_str());
}
