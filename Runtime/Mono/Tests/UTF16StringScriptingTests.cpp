// UTF16String with managed strings: through and back, surrogate pairs combined on the way out,
// referencing without a copy, null and empty strings.
#include <gtest/gtest.h>
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

TEST(UTF16StringScripting, ManagedTextPassesThroughAndIsReferencedWithoutACopy)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        ScriptingStringPtr hello = CreateScriptingString("h\xC3\xA9llo");
        UTF16String converted(hello, kMemUTF16String);
        // The six UTF-8 bytes become five units, since the two bytes C3 A9 are the single unit
        // 0x00E9.
        CHILD_CHECK(converted.GetLength() == 5 && converted.GetText()[1] == 0x00E9 && converted.OwnsText());
        CHILD_CHECK(ScriptingStringToUtf8(converted.ToScriptingString()) == "h\xC3\xA9llo");

        UTF16String referenced(kMemUTF16String);
        referenced.ReferenceScriptingString(hello);
        // The same address proves that nothing was copied, so the text is valid only as long as
        // the managed string.
        CHILD_CHECK(referenced.GetText() == GetScriptingStringChars(hello) && !referenced.OwnsText());
        CHILD_CHECK(referenced.GetLength() == 5);
        // Copying a reference makes owned text, which no longer depends on the managed string.
        UTF16String copy(referenced, kMemUTF16String);
        CHILD_CHECK(copy.OwnsText() && copy.GetText() != referenced.GetText() && copy.GetLength() == 5);
        // Releasing the old text before looking at the source would lose it here.
        referenced = referenced;
        CHILD_CHECK(referenced.GetText() == GetScriptingStringChars(hello));

        // D83D and DE00 combine to U+1F600, four bytes in UTF-8. The closing zero marks the end,
        // as no length is passed.
        const uint16_t pair[] = {0xD83D, 0xDE00, 0};
        UTF16String emoji(kMemUTF16String);
        emoji.ReferenceScriptingString(CreateScriptingStringFromUtf16(pair));
        CHILD_CHECK(ScriptingStringToUtf8(emoji.ToScriptingString()) == "\xF0\x9F\x98\x80");

        // The cast selects the constructor that takes a managed string.
        UTF16String none(static_cast<ScriptingStringPtr>(nullptr), kMemUTF16String);
        CHILD_CHECK(none.GetText() == nullptr && none.ToScriptingString() == nullptr);
        // Referencing an empty string also drops the text referenced before.
        referenced.ReferenceScriptingString(CreateScriptingString(""));
        CHILD_CHECK(referenced.GetText() == nullptr && referenced.GetLength() == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
