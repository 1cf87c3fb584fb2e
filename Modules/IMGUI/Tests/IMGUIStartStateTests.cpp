// The values the immediate-mode GUI units hold from start-up on: the shared temporary content a
// null managed content leaves empty, and the built-in skin slots of which only the game skin is
// ever filled.
#include <gtest/gtest.h>
#include "Modules/IMGUI/BuiltinSkins.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Scripting/GUIContentConversion.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Testing/LogCapture.h"

TEST(IMGUIStartState, ANullManagedContentLeavesTheSharedContentEmptyAndWarnsEachTime)
{
    static const char* const kMessage = "GUIContent is null. Use GUIContent.none.";
    LogCapture log;
    for (int conversion = 1; conversion <= 2; ++conversion)
    {
        const GUIContent& content = GetTempGUIContent(nullptr);
        EXPECT_EQ(content.text.GetLength(), 0) << conversion;
        EXPECT_EQ(content.tooltip.GetLength(), 0) << conversion;
        EXPECT_EQ(content.image, 0) << conversion;
        EXPECT_EQ(content.text.GetMemoryLabel(), 72) << "UTF16String";
        EXPECT_EQ(content.tooltip.GetMemoryLabel(), 72) << "UTF16String";
        EXPECT_EQ(log.Count(kMessage), size_t(conversion));
    }
    // A warning, as the conversion's callers report it.
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries().back().type, kLogTypeWarning);
    EXPECT_EQ(kMemUTF16String, 72);
}

TEST(IMGUIStartState, OnlyTheGameSkinSlotIsEverFilled)
{
    // Without built-in resources even the game skin stays empty; the other slots always do.
    const struct
    {
        int32_t slot;
        const char* what;
    } rows[] = {{0, "game skin, no resources"}, {1, "second skin"}, {2, "third skin"}, {3, "past the slots"}, {-1, "negative"}};
    for (const auto& row : rows)
        EXPECT_EQ(GetBuiltinSkin(row.slot), nullptr) << row.what;
}
