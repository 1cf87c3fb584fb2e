#pragma once
// Managed classes, methods, fields and types through the runtime's reflection functions.
// Runtime integers used as truth values come back as bool; lists are appended to the caller's
// array. Runs on threads attached to the runtime.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// Method search flags.
enum ScriptingMethodSearchFlags : int32_t
{
    kSearchInstanceOnly = 1,
    kSearchStaticOnly = 2,
    kSearchWithoutParameters = 4,
    kSearchThisClassOnly = 8,
};

// Classes.
ScriptingClassPtr FindScriptingClassInImage(ScriptingImagePtr image, const char* nameSpace, const char* name);
// Top-level classes of an assembly loaded into the domain, by the assembly's file name (such as
// "TovanEngine.dll"); null while the runtime is not initialised.
ScriptingClassPtr FindScriptingClassInAssembly(const char* assemblyFileName, const char* nameSpace, const char* name);
// The class in the first loaded engine module assembly ("TovanEngine.<Name>Module.dll") that has it.
ScriptingClassPtr FindScriptingClassInEngineModules(const char* nameSpace, const char* name);
// The image of the assembly loaded into the domain whose file has that name; null when none is
// loaded or the runtime is not initialised.
ScriptingImagePtr FindLoadedAssemblyImage(const char* assemblyFileName);
// Appends the images of the loaded engine module assemblies in the order that
// FindScriptingClassInEngineModules searches them.
void CollectEngineModuleImages(dynamic_array<ScriptingImagePtr>& out);
ScriptingClassPtr GetScriptingClassFromSystemType(ScriptingSystemTypeObjectPtr type);
int32_t GetSystemTypeValueSize(ScriptingSystemTypeObjectPtr type);
const char* GetScriptingClassName(ScriptingClassPtr klass);
const char* GetScriptingClassNamespace(ScriptingClassPtr klass);
ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass);
const char* GetScriptingClassImageName(ScriptingClassPtr klass);
ScriptingImagePtr GetScriptingCorlib();
ScriptingClassPtr GetScriptingClassParent(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassNestingType(ScriptingClassPtr klass);
ScriptingTypePtr GetScriptingClassType(ScriptingClassPtr klass);
int32_t GetScriptingClassFlags(ScriptingClassPtr klass);
int32_t GetScriptingClassInstanceSize(ScriptingClassPtr klass);
ScriptingTypePtr GetScriptingEnumBaseType(ScriptingClassPtr klass);
bool IsScriptingClassValueType(ScriptingClassPtr klass);
bool IsScriptingClassEnum(ScriptingClassPtr klass);
bool IsScriptingClassGeneric(ScriptingClassPtr klass);
bool IsScriptingClassInflated(ScriptingClassPtr klass);
bool IsScriptingClassInterface(ScriptingClassPtr klass);
bool IsScriptingClassAbstract(ScriptingClassPtr klass);
bool IsScriptingClassBlittable(ScriptingClassPtr klass);
bool IsScriptingSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent);
// The element class of an array class (of an array object's class).
ScriptingClassPtr GetScriptingArrayClassElementClass(ScriptingClassPtr arrayClass);
bool IsScriptingSubclassOfIgnoringInterfaces(ScriptingClassPtr klass, ScriptingClassPtr parent);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
void SetScriptingClassUserData(ScriptingClassPtr klass, void* userData);
void GetScriptingClassMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out);
void GetScriptingClassFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out);
void GetScriptingClassNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
void GetScriptingClassInterfaces(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
// The core library's List`1 and Dictionary`2, never a game's class of the same name.
bool IsGenericList(ScriptingClassPtr klass);
bool IsGenericDictionary(ScriptingClassPtr klass);
ScriptingFieldPtr GetGenericListItemsField(ScriptingClassPtr klass);

// Methods. A parameter count of -1 matches any count.
ScriptingMethodPtr FindScriptingMethodByName(ScriptingClassPtr klass, const char* name, int32_t parameterCount);
ScriptingMethodPtr FindScriptingMethodByNameWithFlags(ScriptingClassPtr klass, const char* name, int32_t parameterCount, int32_t flags);
const char* GetScriptingMethodName(ScriptingMethodPtr method);
core::string GetScriptingMethodFullName(ScriptingMethodPtr method);
ScriptingClassPtr GetScriptingMethodClass(ScriptingMethodPtr method);
int32_t GetScriptingMethodParamCount(ScriptingMethodPtr method);
ScriptingTypePtr GetScriptingMethodReturnType(ScriptingMethodPtr method);
ScriptingTypePtr GetScriptingMethodParamType(ScriptingMethodPtr method, int32_t index);
bool IsScriptingMethodInstance(ScriptingMethodPtr method);
ScriptingMethodPtr ValidateScriptingMethod(ScriptingMethodPtr method);
ScriptingMethodPtr GetScriptingVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);

// Fields.
ScriptingFieldPtr FindScriptingField(ScriptingClassPtr klass, const char* name);
const char* GetScriptingFieldName(ScriptingFieldPtr field);
int32_t GetScriptingFieldOffset(ScriptingFieldPtr field);
ScriptingTypePtr GetScriptingFieldType(ScriptingFieldPtr field);
int32_t GetScriptingFieldFlags(ScriptingFieldPtr field);
ScriptingClassPtr GetScriptingFieldParent(ScriptingFieldPtr field);
ScriptingClassPtr GetScriptingFieldClass(ScriptingFieldPtr field);
void SetScriptingFieldValue(ScriptingObjectPtr object, ScriptingFieldPtr field, void* value);
bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attributeClass);

// Type handles.
int32_t GetScriptingTypeKind(ScriptingTypePtr type);
// Owned by the runtime: free with the runtime's mono_tovan_g_free.
char* GetScriptingTypeName(ScriptingTypePtr type);
ScriptingClassPtr GetScriptingClassFromType(ScriptingTypePtr type);
// The element class for array types under the latest runtime.
ScriptingClassPtr GetScriptingTypeClass(ScriptingTypePtr type);
