// The terrain module's class cache and the texture layer conversions. The managed SplatPrototype
// is laid out sequentially with its two texture references first, so its fields after the object
// header mirror ScriptSplatPrototype below; references are read directly and written through the
// runtime so that the collector sees them.
#include "Modules/Terrain/Bindings/TerrainScriptingClasses.h"
#include "Modules/Terrain/Bindings/TerrainBindings.h"

#include <cstring>
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"

// Converts arrays of texture layer, tree and detail prototypes between native records and managed
// objects, and keeps the class pointers needed to create those objects. Towards script, a class
// comes from a cache built on first use, and each record becomes one new object stored at the same
// index of a managed array. From script, the whole input is checked before the output is resized
// and filled. Plain values cross by overlaying a mirror struct on the managed object, so each
// mirror must match its managed class field for field. The cache is one global pointer, which is
// null until first use and again after it is freed.
struct TerrainScriptingClasses
{
    ScriptingClassPtr classes[kTerrainClassCount];
};

namespace
{
const char kTerrainModuleAssembly[] = "TovanEngine.TerrainModule.dll";
// The order must follow TerrainScriptingClassIndex, because the position found here is the slot in
// the cache: index 1 is both kTerrainClassSplatPrototype and "SplatPrototype". A new enum value
// needs its name at the same place, otherwise the tail of this array is null.
const char* const kClassNames[kTerrainClassCount] = {"DetailPrototype", "SplatPrototype", "Terrain", "TreeInstance", "TreePrototype"};
TerrainScriptingClasses* s_Classes = nullptr;

// Order and sizes must stay equal to the managed class. With 8-byte pointers the two references
// fill bytes 0 to 15 after the header, tileSize starts at 16, tileOffset at 24, specularMetallic
// at 32 and smoothness at 48. Inserting a field on one side only shifts every later one.
struct ScriptSplatPrototype
{
    ScriptingObjectPtr texture;
    ScriptingObjectPtr normalMap;
    Vector2f tileSize;
    Vector2f tileOffset;
    Vector4f specularMetallic;
    float smoothness;
};

struct ScriptTreePrototype
{
    ScriptingObjectPtr prefab;
    float bendFactor;
};

// The managed DetailPrototype's fields in order: two references, then the values.
struct ScriptDetailPrototype
{
    ScriptingObjectPtr prototype;
    ScriptingObjectPtr prototypeTexture;
    ColorRGBAf healthyColor;
    ColorRGBAf dryColor;
    // Four bytes each from here to the end, the render mode and the mesh flag included. With
    // 8-byte pointers and two 16-byte colours before it, minWidth is at byte 48, noiseSpread at 64
    // and renderMode at 72.
    float minWidth, maxWidth, minHeight, maxHeight;
    float noiseSpread, bendFactor;
    int32_t renderMode;
    int32_t usePrototypeMesh;
};

// Steps over the object header and views what follows as the mirror. Neither null nor the object's
// class is checked, so the caller must pass a live object of the class that Mirror describes.
// Without a template argument it reads a texture layer.
template<class Mirror = ScriptSplatPrototype>
Mirror& Fields(ScriptingObjectPtr object)
{
    return *reinterpret_cast<Mirror*>(reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize);
}

// A null array or element raises NullReferenceException; nothing is allocated before.
int32_t CheckedElementCount(ScriptingArrayPtr values)
{
    if (values == nullptr)
        RaiseNullReferenceException("(null)");
    const int32_t count = GetScriptingArrayLength(values);
    // The first null element decides the message: for three elements with the second one null,
    // "Element 1 is null" is raised. An empty array passes and gives 0, which empties the caller's
    // list.
    for (int32_t i = 0; i < count; ++i)
        if (GetScriptingArrayObjectElement(values, i) == nullptr)
            RaiseNullReferenceException("Element %d is null", int(i));
    return count;
}

// Replaces the pointer without freeing an earlier block, so it must run only while s_Classes is
// null. The block is raw memory, and the loop gives every slot its value.
void ReloadTerrainScriptingClasses()
{
    s_Classes = static_cast<TerrainScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(TerrainScriptingClasses), 16));
    for (int32_t i = 0; i < kTerrainClassCount; ++i)
        s_Classes->classes[i] = FindScriptingClass(kTerrainModuleAssembly, "TovanEngine", kClassNames[i]);
}

// Keeps only the instance ID and does not fetch the native object. A null managed reference
// becomes ID 0, which WrapperOf turns back into null.
template<class T>
PPtr<T> ReferenceOf(ScriptingObjectPtr managed)
{
    PPtr<T> reference;
    reference.SetInstanceID(managed != nullptr ? GetInstanceIDFromScriptingObject(managed) : 0);
    return reference;
}

template<class T>
ScriptingObjectPtr WrapperOf(const PPtr<T>& reference)
{
    return reference.GetInstanceID() != 0 ? GetScriptingWrapper(reference.Get()) : nullptr;
}

// Looks the field up by name, so this write does not depend on the mirror's offsets. A name the
// class lacks is skipped silently and the reference stays unset, so a renamed managed field shows
// up as a missing reference and not as an error.
void SetReferenceField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, ScriptingObjectPtr value)
{
    if (ScriptingFieldPtr field = FindScriptingField(klass, name))
        SetScriptingFieldValue(object, field, value);
}
} // namespace

TerrainScriptingClasses* GetTerrainScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        ReloadTerrainScriptingClasses();
        // Hands the domain callbacks the same build and free functions, since the cached class
        // pointers belong to the scripting domain they were looked up in.
        RegisterScriptingDomainCallbacks(ReloadTerrainScriptingClasses, FreeTerrainScriptingClasses);
    }
    return s_Classes;
}

// May be called repeatedly: the pointer is cleared after the block is freed, so a second call does
// nothing and a later lookup builds the cache afresh.
void FreeTerrainScriptingClasses()
{
    if (s_Classes != nullptr)
        TOVAN_FREE(kMemScriptManager, s_Classes);
    s_Classes = nullptr;
}

// The index is not range checked; kTerrainClassCount is a size and not a valid argument.
ScriptingClassPtr GetTerrainScriptingClass(TerrainScriptingClassIndex index) { return GetTerrainScriptingClasses()->classes[index]; }

ScriptingArrayPtr SplatPrototypesToScript(const dynamic_array<SplatPrototype>& prototypes)
{
    ScriptingClassPtr klass = GetTerrainScriptingClass(kTerrainClassSplatPrototype);
    // Each object goes into the managed array at once, where the collector sees it.
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObjectPtr), int32_t(prototypes.size()));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const SplatPrototype& prototype = prototypes[i];
        ScriptingObjectPtr object = CreateScriptingObject(klass);
        ScriptSplatPrototype& fields = Fields(object);
        fields.tileSize = prototype.tileSize;
        fields.tileOffset = prototype.tileOffset;
        fields.specularMetallic = prototype.specularMetallic;
        fields.smoothness = prototype.smoothness;
        // Values above go through the mirror, but references go through the runtime call, as a
        // direct store would bypass the collector.
        SetReferenceField(object, klass, "m_Texture", WrapperOf(prototype.texture));
        SetReferenceField(object, klass, "m_NormalMap", WrapperOf(prototype.normalMap));
        SetScriptingArrayObjectElement(array, int32_t(i), object);
    }
    return array;
}

void SplatPrototypesFromScript(ScriptingArrayPtr values, dynamic_array<SplatPrototype>& out)
{
    // Every element is tested before anything is allocated: a raised exception leaves this call
    // without running destructors.
    const int32_t count = CheckedElementCount(values);
    // The list takes exactly the script array's length, so earlier layers beyond it are dropped.
    out.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptSplatPrototype& fields = Fields(GetScriptingArrayObjectElement(values, i));
        SplatPrototype& prototype = out[size_t(i)];
        prototype.texture = ReferenceOf<Texture2D>(fields.texture);
        prototype.normalMap = ReferenceOf<Texture2D>(fields.normalMap);
        prototype.tileSize = fields.tileSize;
        prototype.tileOffset = fields.tileOffset;
        prototype.specularMetallic = fields.specularMetallic;
        prototype.smoothness = fields.smoothness;
    }
}

ScriptingArrayPtr TreePrototypesToScript(const dynamic_array<TreePrototype>& prototypes)
{
    ScriptingClassPtr klass = GetTerrainScriptingClass(kTerrainClassTreePrototype);
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObjectPtr), int32_t(prototypes.size()));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        ScriptingObjectPtr object = CreateScriptingObject(klass);
        Fields<ScriptTreePrototype>(object).bendFactor = prototypes[i].bendFactor;
        SetReferenceField(object, klass, "m_Prefab", WrapperOf(prototypes[i].prefab));
        SetScriptingArrayObjectElement(array, int32_t(i), object);
    }
    return array;
}

// Relies on CheckedElementCount having refused null elements, since Fields would otherwise read
// from an address just past null. A null prefab inside an element is allowed and is stored as ID
// 0.
void TreePrototypesFromScript(ScriptingArrayPtr values, dynamic_array<TreePrototype>& out)
{
    const int32_t count = CheckedElementCount(values);
    out.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptTreePrototype& fields = Fields<ScriptTreePrototype>(GetScriptingArrayObjectElement(values, i));
        out[size_t(i)].prefab = ReferenceOf<GameObject>(fields.prefab);
        out[size_t(i)].bendFactor = fields.bendFactor;
    }
}

ScriptingArrayPtr DetailPrototypesToScript(const dynamic_array<DetailPrototype>& prototypes)
{
    ScriptingClassPtr klass = GetTerrainScriptingClass(kTerrainClassDetailPrototype);
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObjectPtr), int32_t(prototypes.size()));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const DetailPrototype& prototype = prototypes[i];
        ScriptingObjectPtr object = CreateScriptingObject(klass);
        ScriptDetailPrototype& fields = Fields<ScriptDetailPrototype>(object);
        fields.healthyColor = prototype.healthyColor;
        fields.dryColor = prototype.dryColor;
        fields.minWidth = prototype.minWidth;
        fields.maxWidth = prototype.maxWidth;
        fields.minHeight = prototype.minHeight;
        fields.maxHeight = prototype.maxHeight;
        fields.noiseSpread = prototype.noiseSpread;
        fields.bendFactor = prototype.bendFactor;
        fields.renderMode = prototype.renderMode;
        fields.usePrototypeMesh = prototype.usePrototypeMesh;
        // The names are the managed fields' own and differ from the mirror's; both must be kept in
        // step with the managed class.
        SetReferenceField(object, klass, "m_Prototype", WrapperOf(prototype.prototype));
        SetReferenceField(object, klass, "m_PrototypeTexture", WrapperOf(prototype.prototypeTexture));
        SetScriptingArrayObjectElement(array, int32_t(i), object);
    }
    return array;
}

// Copies the stored fields only, so the prototypes need their refresh afterwards before the
// geometry matches them. Values are taken as script gave them, with no clamping of sizes or of the
// render mode.
void DetailPrototypesFromScript(ScriptingArrayPtr values, dynamic_array<DetailPrototype>& out)
{
    const int32_t count = CheckedElementCount(values);
    out.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptDetailPrototype& fields = Fields<ScriptDetailPrototype>(GetScriptingArrayObjectElement(values, i));
        DetailPrototype& prototype = out[size_t(i)];
        prototype.prototype = ReferenceOf<GameObject>(fields.prototype);
        prototype.prototypeTexture = ReferenceOf<Texture2D>(fields.prototypeTexture);
        prototype.healthyColor = fields.healthyColor;
        prototype.dryColor = fields.dryColor;
        prototype.minWidth = fields.minWidth;
        prototype.maxWidth = fields.maxWidth;
        prototype.minHeight = fields.minHeight;
        prototype.maxHeight = fields.maxHeight;
        prototype.noiseSpread = fields.noiseSpread;
        prototype.bendFactor = fields.bendFactor;
        prototype.renderMode = fields.renderMode;
        prototype.usePrototypeMesh = fields.usePrototypeMesh;
    }
}
