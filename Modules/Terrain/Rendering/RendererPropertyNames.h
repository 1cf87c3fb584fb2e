#pragma once
// The shader property names a terrain renderer looks up once. Names is a record whose members
// each resolve their text when the record is made (FastPropertyName::FromName). A name asked for
// before the name registry exists is invalid: the record is made again at each later use until
// the registry exists, so that such a name is not invalid for good. Main thread.
#include "Runtime/Shaders/FastPropertyName.h"

template<class Names>
const Names& GetRendererPropertyNames()
{
    static Names s_Names;
    static bool s_Resolved = false;
    if (!s_Resolved && FastPropertyName::RegistryExists())
    {
        s_Names = Names();
        s_Resolved = true;
    }
    return s_Names;
}
