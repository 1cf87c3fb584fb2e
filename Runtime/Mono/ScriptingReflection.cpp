#include "Runtime/Mono/ScriptingReflection.h"
#include <cstring>
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"

namespace
{
ScriptingRuntimeFunctions& Mono() { return g_ScriptingRuntime; }

void LogLoaderError()
{
    LogScriptingExceptionBrief(Mono().mono_tovan_loader_get_last_error_and_error_prepare_exception());
}

bool SignatureLoads(ScriptingMethodPtr method)
{
    return Mono().mono_method_signature(method) != nullptr;
}

bool NameEquals(const char* a, const char* b)
{
    return a[0] == b[0] && strcmp(a, b) == 0;
}

template<class Item, class Next>
void AppendAll(ScriptingClassPtr klass, dynamic_array<Item>& out, Next next)
{
    void* iterator = nullptr;
    while (Item item = next(klass, &iterator))
        out.push_back(item);
}

bool HasAttribute(MonoCustomAttrInfo* info, ScriptingClassPtr attributeClass)
{
    if (info == nullptr)
        return false;
    bool has = Mono().mono_custom_attrs_has_attr(info, attributeClass) != 0;
    Mono().mono_custom_attrs_free(info);
    return has;
}

bool IsCoreLibraryClassNamed(ScriptingClassPtr klass, const char* name)
{
    return klass != nullptr && strcmp(GetScriptingClassName(klass), name) == 0 && GetScriptingClassImage(klass) == GetScriptingCorlib();
}

bool MethodPassesFilter(ScriptingMethodPtr method, const char* name, int32_t parameterCount, int32_t flags)
{
    if (!NameEquals(Mono().mono_method_get_name(method), name))
        return false;
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    int32_t count = signature != nullptr ? static_cast<int32_t>(Mono().mono_signature_get_param_count(signature)) : -1;
    if (parameterCount != -1 && count != parameterCount)
        return false;
    if (!Mono().tovan_mono_method_is_inflated(method) && Mono().tovan_mono_method_is_generic(method))
        return false;
    if ((flags & (kSearchInstanceOnly | kSearchStaticOnly | kSearchWithoutParameters)) != 0 && signature != nullptr)
    {
        bool isInstance = Mono().mono_signature_is_instance(signature) != 0;
        if ((flags & kSearchStaticOnly) != 0 && isInstance)
            return false;
        if ((flags & kSearchInstanceOnly) != 0 && !isInstance)
            return false;
        if ((flags & kSearchWithoutParameters) != 0 && count > 0)
            return false;
    }
    return true;
}
}

ScriptingClassPtr FindScriptingClassInImage(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    return Mono().mono_class_from_name(image, nameSpace, name);
}

namespace
{
struct AssemblyImageSearch
{
    const char* fileName;
    ScriptingImagePtr image;
};

// Matches an assembly loaded into the domain by the last component of its file's path.
void MatchAssemblyFileName(void* assembly, void* userData)
{
    AssemblyImageSearch& search = *static_cast<AssemblyImageSearch*>(userData);
    if (search.image != nullptr)
        return;
    ScriptingImagePtr image = Mono().mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    const char* path = image != nullptr ? Mono().mono_image_get_filename(image) : nullptr;
    if (path == nullptr)
        return;
    const char* slash = strrchr(path, '/');
    if (strcmp(slash != nullptr ? slash + 1 : path, search.fileName) == 0)
        search.image = image;
}
}

namespace
{
struct EngineModuleClassSearch
{
    const char* nameSpace;
    const char* name;
    ScriptingClassPtr klass;
};

// The image of an assembly loaded into the domain when its file is an engine module's
// ("TovanEngine.<Name>Module.dll"), else null.
ScriptingImagePtr EngineModuleImageOf(void* assembly)
{
    ScriptingImagePtr image = Mono().mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    const char* path = image != nullptr ? Mono().mono_image_get_filename(image) : nullptr;
    if (path == nullptr)
        return nullptr;
    const char* slash = strrchr(path, '/');
    const char* file = slash != nullptr ? slash + 1 : path;
    const char kPrefix[] = "TovanEngine.";
    const char kSuffix[] = "Module.dll";
    const size_t length = strlen(file);
    if (strncmp(file, kPrefix, sizeof(kPrefix) - 1) != 0 || length < sizeof(kPrefix) - 1 + sizeof(kSuffix) - 1 ||
        strcmp(file + length - (sizeof(kSuffix) - 1), kSuffix) != 0)
        return nullptr;
    return image;
}

void FindClassInEngineModule(void* assembly, void* userData)
{
    EngineModuleClassSearch& search = *static_cast<EngineModuleClassSearch*>(userData);
    if (search.klass != nullptr)
        return;
    if (ScriptingImagePtr image = EngineModuleImageOf(assembly))
        search.klass = Mono().mono_class_from_name(image, search.nameSpace, search.name);
}

void AppendEngineModuleImage(void* assembly, void* userData)
{
    if (ScriptingImagePtr image = EngineModuleImageOf(assembly))
        static_cast<dynamic_array<ScriptingImagePtr>*>(userData)->push_back(image);
}
}

ScriptingClassPtr FindScriptingClassInEngineModules(const char* nameSpace, const char* name)
{
    if (!IsScriptingRuntimeInitialized())
        return nullptr;
    EngineModuleClassSearch search { nameSpace, name, nullptr };
    Mono().mono_assembly_foreach(FindClassInEngineModule, &search);
    return search.klass;
}

void CollectEngineModuleImages(dynamic_array<ScriptingImagePtr>& out)
{
    if (IsScriptingRuntimeInitialized())
        Mono().mono_assembly_foreach(AppendEngineModuleImage, &out);
}

ScriptingImagePtr FindLoadedAssemblyImage(const char* assemblyFileName)
{
    if (!IsScriptingRuntimeInitialized())
        return nullptr;
    AssemblyImageSearch search { assemblyFileName, nullptr };
    Mono().mono_assembly_foreach(MatchAssemblyFileName, &search);
    return search.image;
}

ScriptingClassPtr FindScriptingClassInAssembly(const char* assemblyFileName, const char* nameSpace, const char* name)
{
    ScriptingImagePtr image = FindLoadedAssemblyImage(assemblyFileName);
    return image != nullptr ? Mono().mono_class_from_name(image, nameSpace, name) : nullptr;
}

ScriptingClassPtr GetScriptingClassFromSystemType(ScriptingSystemTypeObjectPtr type)
{
    if (type == nullptr)
        return nullptr;
    ScriptingTypePtr handle = static_cast<ScriptingTypePtr>(GetScriptingObjectCachedPtr(reinterpret_cast<ScriptingObjectPtr>(type)));
    return Mono().mono_class_from_mono_type(handle);
}

int32_t GetSystemTypeValueSize(ScriptingSystemTypeObjectPtr type)
{
    return Mono().mono_class_instance_size(GetScriptingClassFromSystemType(type)) - static_cast<int32_t>(kScriptingObjectHeaderSize);
}

const char* GetScriptingClassName(ScriptingClassPtr klass) { return Mono().mono_class_get_name(klass); }
const char* GetScriptingClassNamespace(ScriptingClassPtr klass) { return Mono().mono_class_get_namespace(klass); }
ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass) { return Mono().mono_class_get_image(klass); }
const char* GetScriptingClassImageName(ScriptingClassPtr klass) { return Mono().mono_image_get_name(GetScriptingClassImage(klass)); }
ScriptingImagePtr GetScriptingCorlib() { return Mono().mono_get_corlib(); }
ScriptingClassPtr GetScriptingClassParent(ScriptingClassPtr klass) { return Mono().mono_class_get_parent(klass); }
ScriptingClassPtr GetScriptingClassNestingType(ScriptingClassPtr klass) { return Mono().mono_class_get_nesting_type(klass); }
ScriptingTypePtr GetScriptingClassType(ScriptingClassPtr klass) { return Mono().mono_class_get_type(klass); }
int32_t GetScriptingClassFlags(ScriptingClassPtr klass) { return static_cast<int32_t>(Mono().mono_class_get_flags(klass)); }
int32_t GetScriptingClassInstanceSize(ScriptingClassPtr klass) { return Mono().mono_class_instance_size(klass); }
ScriptingTypePtr GetScriptingEnumBaseType(ScriptingClassPtr klass) { return Mono().mono_class_enum_basetype(klass); }
bool IsScriptingClassValueType(ScriptingClassPtr klass) { return Mono().mono_class_is_valuetype(klass) != 0; }
bool IsScriptingClassEnum(ScriptingClassPtr klass) { return Mono().mono_class_is_enum(klass) != 0; }
bool IsScriptingClassGeneric(ScriptingClassPtr klass) { return Mono().mono_class_is_generic(klass) != 0; }
bool IsScriptingClassInflated(ScriptingClassPtr klass) { return Mono().mono_class_is_inflated(klass) != 0; }
bool IsScriptingClassInterface(ScriptingClassPtr klass) { return Mono().mono_tovan_class_is_interface(klass) != 0; }
bool IsScriptingClassAbstract(ScriptingClassPtr klass) { return Mono().mono_tovan_class_is_abstract(klass) != 0; }
bool IsScriptingClassBlittable(ScriptingClassPtr klass) { return Mono().mono_class_is_blittable(klass) != 0; }
bool IsScriptingSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) { return Mono().mono_class_is_subclass_of(klass, parent, 1) != 0; }
bool IsScriptingSubclassOfIgnoringInterfaces(ScriptingClassPtr klass, ScriptingClassPtr parent) { return Mono().mono_class_is_subclass_of(klass, parent, 0) != 0; }

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return HasAttribute(Mono().mono_custom_attrs_from_class(klass), attributeClass);
}

void SetScriptingClassUserData(ScriptingClassPtr klass, void* userData)
{
    Mono().mono_class_set_userdata(klass, userData);
}

void GetScriptingClassMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out)
{
    void* iterator = nullptr;
    while (ScriptingMethodPtr method = Mono().mono_class_get_methods(klass, &iterator))
    {
        if (SignatureLoads(method))
            out.push_back(method);
        else
            LogLoaderError();
    }
}

void GetScriptingClassFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out)
{
    AppendAll(klass, out, Mono().mono_class_get_fields);
}

void GetScriptingClassNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    AppendAll(klass, out, Mono().mono_class_get_nested_types);
}

void GetScriptingClassInterfaces(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    AppendAll(klass, out, Mono().mono_class_get_interfaces);
}

bool IsGenericList(ScriptingClassPtr klass) { return IsCoreLibraryClassNamed(klass, "List`1"); }
bool IsGenericDictionary(ScriptingClassPtr klass) { return IsCoreLibraryClassNamed(klass, "Dictionary`2"); }

ScriptingFieldPtr GetGenericListItemsField(ScriptingClassPtr klass)
{
    if (!IsGenericList(klass))
        return nullptr;
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    GetScriptingClassFields(klass, fields);
    return fields.size() > 1 ? fields[1] : nullptr;
}

ScriptingMethodPtr FindScriptingMethodByName(ScriptingClassPtr klass, const char* name, int32_t parameterCount)
{
    return FindScriptingMethodByNameWithFlags(klass, name, parameterCount, 0);
}

ScriptingMethodPtr FindScriptingMethodByNameWithFlags(ScriptingClassPtr klass, const char* name, int32_t parameterCount, int32_t flags)
{
    if (name == nullptr)
        return nullptr;
    for (ScriptingClassPtr current = klass; current != nullptr; current = Mono().mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (ScriptingMethodPtr method = Mono().mono_class_get_methods(current, &iterator))
        {
            if (!MethodPassesFilter(method, name, parameterCount, flags))
                continue;
            if (SignatureLoads(method))
                return method;
            LogLoaderError();
            return nullptr;
        }
        if ((flags & kSearchThisClassOnly) != 0)
            return nullptr;
    }
    return nullptr;
}

const char* GetScriptingMethodName(ScriptingMethodPtr method) { return Mono().mono_method_get_name(method); }

core::string GetScriptingMethodFullName(ScriptingMethodPtr method)
{
    char* text = Mono().mono_method_full_name(method, 1);
    core::string result(text != nullptr ? text : "");
    if (text != nullptr)
        Mono().mono_tovan_g_free(text);
    return result;
}

ScriptingClassPtr GetScriptingMethodClass(ScriptingMethodPtr method) { return Mono().mono_method_get_class(method); }

int32_t GetScriptingMethodParamCount(ScriptingMethodPtr method)
{
    return static_cast<int32_t>(Mono().mono_signature_get_param_count(Mono().mono_method_signature(method)));
}

ScriptingTypePtr GetScriptingMethodReturnType(ScriptingMethodPtr method)
{
    return Mono().mono_signature_get_return_type(Mono().mono_method_signature(method));
}

ScriptingTypePtr GetScriptingMethodParamType(ScriptingMethodPtr method, int32_t index)
{
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    void* iterator = nullptr;
    ScriptingTypePtr type = nullptr;
    for (int32_t i = 0; i <= index; ++i)
        type = Mono().mono_signature_get_params(signature, &iterator);
    return type;
}

bool IsScriptingMethodInstance(ScriptingMethodPtr method)
{
    if (method == nullptr)
        return false;
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    return signature != nullptr && Mono().mono_signature_is_instance(signature) != 0;
}

ScriptingMethodPtr ValidateScriptingMethod(ScriptingMethodPtr method)
{
    if (method == nullptr || SignatureLoads(method))
        return method;
    LogLoaderError();
    return nullptr;
}

ScriptingMethodPtr GetScriptingVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return ValidateScriptingMethod(Mono().mono_object_get_virtual_method(object, method));
}

bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return HasAttribute(Mono().mono_custom_attrs_from_method(method), attributeClass);
}

ScriptingFieldPtr FindScriptingField(ScriptingClassPtr klass, const char* name) { return Mono().mono_class_get_field_from_name(klass, name); }
const char* GetScriptingFieldName(ScriptingFieldPtr field) { return Mono().mono_field_get_name(field); }
int32_t GetScriptingFieldOffset(ScriptingFieldPtr field) { return static_cast<int32_t>(Mono().mono_field_get_offset(field)); }
ScriptingTypePtr GetScriptingFieldType(ScriptingFieldPtr field) { return Mono().mono_field_get_type(field); }
int32_t GetScriptingFieldFlags(ScriptingFieldPtr field) { return static_cast<int32_t>(Mono().mono_field_get_flags(field)); }
ScriptingClassPtr GetScriptingFieldParent(ScriptingFieldPtr field) { return Mono().mono_field_get_parent(field); }
ScriptingClassPtr GetScriptingFieldClass(ScriptingFieldPtr field) { return Mono().mono_class_from_mono_type(GetScriptingFieldType(field)); }
void SetScriptingFieldValue(ScriptingObjectPtr object, ScriptingFieldPtr field, void* value) { Mono().mono_field_set_value(object, field, value); }

bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return HasAttribute(Mono().mono_custom_attrs_from_field(klass, field), attributeClass);
}

int32_t GetScriptingTypeKind(ScriptingTypePtr type) { return Mono().mono_type_get_type(type); }
char* GetScriptingTypeName(ScriptingTypePtr type) { return Mono().mono_type_get_name(type); }
ScriptingClassPtr GetScriptingClassFromType(ScriptingTypePtr type) { return Mono().mono_class_from_mono_type(type); }

ScriptingClassPtr GetScriptingArrayClassElementClass(ScriptingClassPtr arrayClass) { return Mono().mono_class_get_element_class(arrayClass); }

ScriptingClassPtr GetScriptingTypeClass(ScriptingTypePtr type)
{
    if (GetScriptingRuntimeVersion() != kScriptingRuntimeVersionLatest)
        return Mono().mono_type_get_class(type);
    ScriptingClassPtr klass = Mono().mono_class_from_mono_type(type);
    return Mono().mono_class_get_rank(klass) >= 1 ? Mono().mono_class_get_element_class(klass) : klass;
}
