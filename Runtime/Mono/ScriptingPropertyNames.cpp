#include "Runtime/Mono/ScriptingPropertyNames.h"
#include "Runtime/Core/Encoding/UTF16Narrowing.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
const int32_t kStackPropertyNameLimit = 256;
}

int32_t PropertyIdFromManagedString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    const int32_t length = GetScriptingStringLength(name);
    if (length < kStackPropertyNameLimit)
    {
        char buffer[kStackPropertyNameLimit];
        if (ConvertUTF16ToASCII(buffer, GetScriptingStringChars(name), length))
        {
            buffer[length] = '\0';
            return FastPropertyName::FromName(buffer).index;
        }
    }
    const core::string utf8 = ScriptingStringToUtf8(name);
    return FastPropertyName::FromName(utf8.c_str()).index;
}
