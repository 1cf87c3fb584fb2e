#pragma once
// The scripting runtime's own values, seen from the engine as opaque pointers (null is none).
// The runtime is loaded by name at run time, so none of its headers are included anywhere.
#include <cstdint>

struct MonoDomain;
struct MonoAssembly;
struct MonoAssemblyName;
struct MonoImage;
struct MonoClass;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoClassField;
struct MonoProperty;
struct MonoType;
struct MonoVTable;
struct MonoObject;
struct MonoString;
struct MonoArray;
struct MonoException;
struct MonoThread;
struct MonoJitInfo;
struct MonoCustomAttrInfo;
struct MonoDebugSourceLocation;
struct MonoReflectionType;
struct MonoReflectionMethod;
struct MonoTableInfo;

typedef MonoDomain* ScriptingDomainPtr;
typedef MonoImage* ScriptingImagePtr;
typedef MonoClass* ScriptingClassPtr;
typedef MonoMethod* ScriptingMethodPtr;
typedef MonoClassField* ScriptingFieldPtr;
typedef MonoType* ScriptingTypePtr;
typedef MonoObject* ScriptingObjectPtr;
typedef MonoString* ScriptingStringPtr;
typedef MonoArray* ScriptingArrayPtr;
typedef MonoException* ScriptingExceptionPtr;
typedef MonoThread* ScriptingThreadPtr;
typedef MonoReflectionType* ScriptingSystemTypeObjectPtr;

// Callbacks the runtime calls back into.
typedef const char* (*MonoFindPluginCallback)(const char* name);
typedef int (*MonoCoreClrPlatformCallback)(const char* imageName);
typedef void* (*MonoDlFallbackLoad)(const char* name, int flags, char** error, void* userData);
typedef void* (*MonoDlFallbackSymbol)(void* handle, const char* name, char** error, void* userData);
typedef void* (*MonoDlFallbackClose)(void* handle, void* userData);
typedef void (*MonoAssemblyVisitor)(void* assembly, void* userData);
typedef void (*MonoAssemblyLoadFunc)(MonoAssembly* assembly, void* userData);
typedef int (*MonoStackWalkVisitor)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset, int managed, void* userData);
typedef int (*MonoBreakPolicyCallback)(MonoMethod* method);
typedef void (*MonoLivenessReport)(MonoObject** objects, int count, void* userData);
typedef void (*MonoLivenessWorldHook)();
