#include "Runtime/Serialization/SerializationSizeMismatch.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"

void ReportSerializationSizeMismatch(const RTTI* type, int32_t expectedSize, int32_t readSize, Object& object)
{
    InstanceID id = object.GetInstanceID();
    if (type == nullptr)
        ErrorStringObjectFormat(id, "Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", readSize, expectedSize);
    else if (type->persistentTypeID == 114)
        ErrorStringObjectFormat(id,
                                "A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
                                "Did you #ifdef TOVAN_EDITOR a section of your serialized properties in any of your scripts?",
                                "script unknown or not yet loaded", readSize, expectedSize);
    else if (type->factory != nullptr)
        ErrorStringObjectFormat(id, "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)", type->className, readSize,
                                expectedSize);
    else
        ErrorStringObjectFormat(id, "Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)",
                                type->persistentTypeID, readSize, expectedSize);
}
