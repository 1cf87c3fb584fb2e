// The names the animation module registers for scripts, block by block, against the name table
// kept beside the tests (tests/data/animation_icalls.txt).
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "Modules/Animation/AvatarBuilder/AvatarBuilderBindings.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
using Names = std::vector<std::string>;

// Block number to its names, in the file's order; empty when the file cannot be read.
std::map<int, Names> ReadNameTable()
{
    std::map<int, Names> blocks;
    const char* root = std::getenv("TOVAN_SOURCE_DIR");
    if (root == nullptr)
        return blocks;
    std::ifstream file(std::string(root) + "/tests/data/animation_icalls.txt");
    std::string line;
    // Names standing before the first header would gather under block 0. The test's list has no
    // such number, so they make the table one block too large and fail the size check.
    int block = 0;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // Searching from position 0 alone makes rfind a prefix test. The 7 skips "[block ", and
        // atoi stops at the first non-digit, so "[block 12]" gives 12. A header followed by no
        // names leaves no entry, since the push_back is what creates one.
        if (line.rfind("[block ", 0) == 0)
            block = std::atoi(line.c_str() + 7);
        else
            blocks[block].push_back(line);
    }
    return blocks;
}

// Walks the array up to the entry with a null name and appends, so a block registered in several
// parts can be gathered into one list.
void AppendNames(const InternalCallEntry* entries, Names& out)
{
    for (; entries->name != nullptr; ++entries)
        out.push_back(entries->name);
}

// Works on its own copy and keeps duplicates, so a name registered twice still differs from a
// table that lists it once.
Names Sorted(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}
}

TEST(AnimationScriptBlockNames, TheRegisteredBlocksHoldTheNamesOfTheirRows)
{
    const std::map<int, Names> table = ReadNameTable();
    ASSERT_FALSE(table.empty()) << "set TOVAN_SOURCE_DIR to the checkout to read tests/data/animation_icalls.txt";
    size_t total = 0;
    for (const auto& [block, names] : table)
        total += names.size();
    // Pins the table itself: a name removed from both the table and the registration would pass
    // the comparison by block.
    EXPECT_EQ(total, 352u);

    // The Animator's block and the block of clips, the legacy component and its states are
    // registered in parts.
    struct Block
    {
        int number;
        std::vector<const InternalCallEntry*> parts;
    };
    const Block blocks[] = {
        {1, {GetRuntimeAnimatorControllerScriptBlock()}},
        {2, {GetAnimatorScriptBlock(), GetAnimatorBodyScriptBlock(), GetAnimatorSettingsScriptBlock()}},
        {3, {GetAnimatorUtilityScriptBlock()}},
        {4, {GetAnimationClipScriptBlock(), GetAnimationComponentScriptBlock(), GetAnimationStateScriptBlock()}},
        {5, {kAvatarBuilderCalls}},
        {6, {GetHumanoidScriptBlock()}},
        {7, {GetAvatarMaskScriptBlock()}},
        {8, {GetAnimatorOverrideControllerScriptBlock()}},
        {9, {GetAnimationPlayableGraphScriptBlock()}},
        {10, {GetAnimationPlayableOutputScriptBlock()}},
        {11, {GetAnimationMixerPlayableScriptBlock()}},
        {12, {GetAnimationLayerMixerPlayableScriptBlock()}},
        {13, {GetAnimationClipPlayableScriptBlock()}},
        {14, {GetAnimatorControllerPlayableScriptBlock()}},
        {15, {GetAnimationOffsetPlayableScriptBlock()}},
        {16, {GetHumanPoseHandlerScriptBlock()}},
        {17, {GetMotionScriptBlock()}},
    };
    // The 17 numbers listed here differ, so equal sizes plus the lookup of each number below leave
    // no block of the table uncompared.
    ASSERT_EQ(std::size(blocks), table.size()) << "every block of the table is compared";
    for (const Block& block : blocks)
    {
        Names registered;
        for (const InternalCallEntry* part : block.parts)
            AppendNames(part, registered);
        ASSERT_TRUE(table.count(block.number)) << block.number;
        EXPECT_EQ(Sorted(registered), Sorted(table.at(block.number))) << "block " << block.number;
    }

    // Registration follows the block order.
    std::vector<const InternalCallEntry*> order;
    for (const InternalCallEntry* const* entry = GetAnimationScriptBlocks(); *entry != nullptr; ++entry)
        order.push_back(*entry);
    // Gives the part's index in the registration order, or order.size() when it is not registered.
    auto position = [&order](const InternalCallEntry* part) { return std::find(order.begin(), order.end(), part) - order.begin(); };
    // Compares the last part of one block with the first of the next. The order inside a block is
    // left open, and an unregistered later part passes here with the largest index, which is why
    // the next loop checks presence.
    for (size_t i = 1; i < std::size(blocks); ++i)
        EXPECT_LT(position(blocks[i - 1].parts.back()), position(blocks[i].parts.front())) << "block " << blocks[i].number;
    for (const Block& block : blocks)
        for (const InternalCallEntry* part : block.parts)
            EXPECT_LT(size_t(position(part)), order.size()) << "block " << block.number << " is registered";
    // Blocks 2 and 4 have three parts each and the other 15 have one: 6 + 15 = 21.
    EXPECT_EQ(order.size(), 21u) << "nothing but the blocks' parts is registered";
}
