#pragma once
// Classes of the bundle tests' stored objects.
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDefines.h"

namespace bundlemanagertests
{
// The class whose objects load first, by its name; a stand-in for the scripting runtime's own.
class MonoScript : public Object
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MonoScript, Object)
public:
    using Super::Super;
};
}
