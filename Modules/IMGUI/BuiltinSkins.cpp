#include "Modules/IMGUI/BuiltinSkins.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Resources/BuiltinResourceManager.h"

namespace
{
const int32_t kBuiltinSkinSlotCount = 3;
InstanceID s_BuiltinSkinIDs[kBuiltinSkinSlotCount] = {};
}

Object* GetBuiltinSkin(int32_t slot)
{
    if (slot < 0 || slot >= kBuiltinSkinSlotCount)
        return nullptr;
    if (slot == 0 && (s_BuiltinSkinIDs[0] == 0 || DereferenceInstanceID(s_BuiltinSkinIDs[0]) == nullptr))
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        if (resources != nullptr)
        {
            // The skin's script is loaded first: the skin binds to it while it is read, and no
            // object may be loaded from inside another's read.
            (void)DereferenceInstanceID(resources->FindInstanceID(MonoScript::GetTypeStatic(), core::string("GUISkin")));
        }
        s_BuiltinSkinIDs[0] = resources != nullptr
            ? resources->FindInstanceID(MonoBehaviour::GetTypeStatic(), core::string("GameSkin/GameSkin.guiskin"))
            : 0;
    }
    return DereferenceInstanceID(s_BuiltinSkinIDs[slot]);
}

Object* GetDefaultSkin()
{
    return GetBuiltinSkin(0);
}
