#pragma once
// Stands in for the animator's type record, which lives in a module above the animation library:
// the clip tests install it as the clip's animator type.
#include "Runtime/Objects/NamedObject.h"

namespace cliptests
{
class AnimatorStandIn : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(AnimatorStandIn, NamedObject)
public:
    using Super::Super;
    static const RTTI* Type() { return GetTypeStatic(); }
};
}
