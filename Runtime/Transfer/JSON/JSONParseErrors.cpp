/*
 * Turns a parse error code into its English sentence by using the code as an index into a constant
 * table; ParseJSONText puts the result into its error message.
 */
#include "Runtime/Transfer/JSON/JSONParse.h"

const char* GetJSONParseErrorText(int32_t code)
{
    // Position is meaning: index 16 holds the text for kJSONParseTerminated, so inserting or
    // reordering a string shifts the codes after it.
    static const char* const kTexts[] = {
        "No error.",
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
    };
    // With 18 entries, 17 is the last code that has a text; 18 and -1 both get the fallback.
    if (code < 0 || size_t(code) >= sizeof(kTexts) / sizeof(kTexts[0]))
        return "Unknown error.";
    return kTexts[code];
}
