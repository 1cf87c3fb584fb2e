/*
 * Reads the text, image and tooltip of a managed GUIContent straight from the object's memory and
 * fills a native record with them. Field offsets are looked up by name, cached for one class, and
 * dropped by a domain callback. Both public functions go through Convert: one fills a shared
 * record that refers to the managed strings, the other a caller's record with copies.
 */
#include "Modules/IMGUI/Scripting/GUIContentConversion.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"

namespace
{
struct ContentFields
{
    // The class the offsets belong to; null means nothing is cached. An offset of -1 means the
    // field was not found.
    ScriptingClassPtr klass = nullptr;
    int32_t text = -1;
    int32_t image = -1;
    int32_t tooltip = -1;
};
ContentFields s_ContentFields;
GUIContent* s_TempContent = nullptr;

// Offsets and class pointer belong to one domain, so the whole cache is reset together.
void ForgetContentFields()
{
    s_ContentFields = ContentFields();
}

int32_t FieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = FindScriptingField(klass, name);
    return field != nullptr ? GetScriptingFieldOffset(field) : -1;
}

const ContentFields& FieldsOf(ScriptingObjectPtr content)
{
    ScriptingClassPtr klass = GetScriptingObjectClass(content);
    if (s_ContentFields.klass != klass)
    {
        // True on first use and after a reset. A mere change of class refreshes the offsets
        // without registering again.
        if (s_ContentFields.klass == nullptr)
            RegisterScriptingDomainCallbacks(ForgetContentFields, ForgetContentFields);
        s_ContentFields.klass = klass;
        s_ContentFields.text = FieldOffset(klass, "m_Text");
        s_ContentFields.image = FieldOffset(klass, "m_Image");
        s_ContentFields.tooltip = FieldOffset(klass, "m_Tooltip");
    }
    return s_ContentFields;
}

template<class T>
T FieldValue(ScriptingObjectPtr object, int32_t offset)
{
    // A missing field reads as null instead of touching memory before the object.
    if (offset < 0)
        return T();
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

// With `copy` the strings are copied; otherwise they refer to the managed characters.
void Convert(ScriptingObjectPtr managed, GUIContent& out, bool copy)
{
    if (managed == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        out.text = "";
        out.tooltip = "";
        out.image = 0;
        return;
    }
    const ContentFields& fields = FieldsOf(managed);
    MonoString* text = FieldValue<MonoString*>(managed, fields.text);
    MonoString* tooltip = FieldValue<MonoString*>(managed, fields.tooltip);
    if (copy)
    {
        out.text = UTF16String(text, out.text.GetMemoryLabel());
        out.tooltip = UTF16String(tooltip, out.tooltip.GetMemoryLabel());
    }
    else
    {
        // No characters are copied, so the record must not be read once the managed strings may
        // have moved or gone.
        out.text.ReferenceScriptingString(text);
        out.tooltip.ReferenceScriptingString(tooltip);
    }
    // The image is kept as an instance ID, with 0 for none, so the record holds no object pointer.
    Object* image = GetEngineObjectFromScriptingObject(FieldValue<ScriptingObjectPtr>(managed, fields.image));
    out.image = image != nullptr ? image->GetInstanceID() : 0;
}
}

const GUIContent& GetTempGUIContent(ScriptingObjectPtr managedContent)
{
    // Created on first use and then reused for every later call.
    if (s_TempContent == nullptr)
        s_TempContent = TOVAN_NEW(GUIContent, kMemIMGUI)();
    Convert(managedContent, *s_TempContent, false);
    return *s_TempContent;
}

void CopyGUIContent(ScriptingObjectPtr managedContent, GUIContent& out)
{
    Convert(managedContent, out, true);
}
