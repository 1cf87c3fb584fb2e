// The script calls of AudioExtensionManager and AudioListener: thin adapters over the audio
// manager and the listener component.
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// The whole-mix queries fill the script's array in place.
struct ScriptFloats
{
    // Points into the script's own array, so it is borrowed for the duration of the call; null
    // when count is 0.
    float* data;
    // Counts floats, not bytes.
    int32_t count;
};

// A null array and an empty one both become {nullptr, 0}, so the address of element 0 is not asked
// for where there is no such element. An array of 256 floats gives its first element's address and
// 256. The helpers that receive the pair cannot tell null from empty.
ScriptFloats TakeFloats(ScriptingArrayPtr array)
{
    const int32_t count = array ? GetScriptingArrayLength(array) : 0;
    return {count > 0 ? static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float))) : nullptr, count};
}

// Takes no receiver, as the listener is looked up in the manager. Without a manager the wrapper is
// requested for a null listener.
ScriptingObjectPtr AudioExtensionManager_CUSTOM_GetAudioListener()
{
    AudioManager* manager = GetAudioManagerPtr();
    return GetScriptingWrapper(manager ? manager->GetAudioListener() : nullptr);
}

// The volume belongs to the manager rather than to one listener component, hence no receiver. It
// reads as 0 when there is no manager.
float AudioListener_Get_Custom_PropVolume()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetListenerVolume() : 0.0f;
}

// Without a manager the value is dropped silently; nothing keeps it for later.
void AudioListener_Set_Custom_PropVolume(float value)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerVolume(value);
}

// Reads as not paused when there is no manager.
bool AudioListener_Get_Custom_PropPause()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && manager->GetListenerPause();
}

// The flag arrives as a 32-bit integer and is turned into a bool by AudioScriptBool before the
// manager sees it.
void AudioListener_Set_Custom_PropPause(int32_t value)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPause(AudioScriptBool(value));
}

int32_t AudioListener_Get_Custom_PropVelocityUpdateMode(ScriptingObjectPtr self)
{
    return BoundSelf<AudioListener>(self).GetVelocityUpdateMode();
}

// The mode is handed on as a plain integer, with no range check at this level.
void AudioListener_Set_Custom_PropVelocityUpdateMode(ScriptingObjectPtr self, int32_t value)
{
    BoundSelf<AudioListener>(self).SetVelocityUpdateMode(value);
}

// The helper writes straight into the script's array, so there is no result to copy back. It
// reports failure through its result, which is turned into an argument exception here.
void AudioListener_CUSTOM_GetOutputDataHelper(ScriptingArrayPtr samples, int32_t channel)
{
    const ScriptFloats floats = TakeFloats(samples);
    const AudioOutputDataResult result = GetOutputDataHelper(floats.data, floats.count, channel);
    // The text goes through "%s" so that a percent sign in it is not taken for a format.
    if (!result.ok)
        RaiseArgumentException("%s", result.error);
}

// Follows the same path as the output query, with the window choice passed on unchanged as an
// integer.
void AudioListener_CUSTOM_GetSpectrumDataHelper(ScriptingArrayPtr samples, int32_t channel, int32_t window)
{
    const ScriptFloats floats = TakeFloats(samples);
    const AudioOutputDataResult result = GetSpectrumDataHelper(floats.data, floats.count, channel, window);
    if (!result.ok)
        RaiseArgumentException("%s", result.error);
}

int32_t AudioListener_CUSTOM_GetNumExtensionProperties(ScriptingObjectPtr self)
{
    return BoundSelf<AudioListener>(self).GetNumExtensionProperties();
}

// The name arrives as a pointer to a structure, which is read without a null test; only its id
// goes to the component.
int32_t AudioListener_CUSTOM_INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(ScriptingObjectPtr self, const ScriptPropertyName* extension)
{
    return BoundSelf<AudioListener>(self).GetNumExtensionPropertiesForThisExtension(extension->id);
}

// The name goes back through the pointer instead of the return value, and only its id is written.
// The index is not checked here.
void AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionName(ScriptingObjectPtr self, int32_t index, ScriptPropertyName* value)
{
    value->id = BoundSelf<AudioListener>(self).ReadExtensionName(index);
}

void AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, ScriptPropertyName* value)
{
    value->id = BoundSelf<AudioListener>(self).ReadExtensionPropertyName(index);
}

float AudioListener_CUSTOM_ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index)
{
    return BoundSelf<AudioListener>(self).ReadExtensionPropertyValue(index);
}

// Looks a value up by extension and property name, where the calls above go by index. The
// component receives the script's own pointer, so what it holds after a false answer is decided
// there.
bool AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionProperty(ScriptingObjectPtr self, const ScriptPropertyName* extension,
                                                              const ScriptPropertyName* property, float* value)
{
    return BoundSelf<AudioListener>(self).ReadExtensionProperty(extension->id, property->id, value);
}

void AudioListener_CUSTOM_INTERNAL_CALL_ClearExtensionProperties(ScriptingObjectPtr self, const ScriptPropertyName* extension)
{
    BoundSelf<AudioListener>(self).ClearExtensionProperties(extension->id);
}

// Adjacent string literals join, so the name must be a literal. The macro's scope does not end
// with the namespace, which is why the tables below can use it.
#define LISTENER_CALL(name, function) {"TovanEngine.AudioListener::" name, reinterpret_cast<const void*>(function)}
} // namespace

// Spelled out because LISTENER_CALL would put the listener's class name in front.
const InternalCallEntry kAudioExtensionManagerCalls[] = {
    {"TovanEngine.AudioExtensionManager::GetAudioListener", reinterpret_cast<const void*>(AudioExtensionManager_CUSTOM_GetAudioListener)},
    {nullptr, nullptr},
};

// The functions above have internal linkage, so other source files reach them only through these
// tables. The string is what names a call; renaming a function changes nothing for scripts, while
// changing the string does. The null pair must stay last.
const InternalCallEntry kAudioListenerCalls[] = {
    LISTENER_CALL("get_volume", AudioListener_Get_Custom_PropVolume),
    LISTENER_CALL("set_volume", AudioListener_Set_Custom_PropVolume),
    LISTENER_CALL("get_pause", AudioListener_Get_Custom_PropPause),
    LISTENER_CALL("set_pause", AudioListener_Set_Custom_PropPause),
    LISTENER_CALL("get_velocityUpdateMode", AudioListener_Get_Custom_PropVelocityUpdateMode),
    LISTENER_CALL("set_velocityUpdateMode", AudioListener_Set_Custom_PropVelocityUpdateMode),
    LISTENER_CALL("GetOutputDataHelper", AudioListener_CUSTOM_GetOutputDataHelper),
    LISTENER_CALL("GetSpectrumDataHelper", AudioListener_CUSTOM_GetSpectrumDataHelper),
    LISTENER_CALL("GetNumExtensionProperties", AudioListener_CUSTOM_GetNumExtensionProperties),
    LISTENER_CALL("INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension", AudioListener_CUSTOM_INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension),
    LISTENER_CALL("INTERNAL_CALL_ReadExtensionName", AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionName),
    LISTENER_CALL("INTERNAL_CALL_ReadExtensionPropertyName", AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionPropertyName),
    LISTENER_CALL("ReadExtensionPropertyValue", AudioListener_CUSTOM_ReadExtensionPropertyValue),
    LISTENER_CALL("INTERNAL_CALL_ReadExtensionProperty", AudioListener_CUSTOM_INTERNAL_CALL_ReadExtensionProperty),
    LISTENER_CALL("INTERNAL_CALL_ClearExtensionProperties", AudioListener_CUSTOM_INTERNAL_CALL_ClearExtensionProperties),
    {nullptr, nullptr},
};
