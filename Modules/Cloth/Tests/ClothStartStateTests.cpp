// The values the cloth units hold from start-up on: the random-acceleration generator's words.
#include <gtest/gtest.h>
#include "Modules/Cloth/ClothSimulation.h"
#include "Modules/Cloth/Tests/ClothWorld.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace clothtests
{
using ClothStartState = ClothWorld;

// The module's state after its reset is the state it starts with.
TEST_F(ClothStartState, TheGeneratorStartsAsARandomSeededWithOne)
{
    RandomState seeded;
    InitState(seeded, 1);
    const RandomState& cloth = GetClothRandom();
    const struct
    {
        const char* word;
        uint32_t value;
        uint32_t fromSeed;
        uint32_t expected;
    } rows[] = {
        {"x", cloth.x, seeded.x, 1u},
        {"y", cloth.y, seeded.y, 0x6c078966u},
        {"z", cloth.z, seeded.z, 0x714acb3fu},
        {"w", cloth.w, seeded.w, 0xdbffe6dcu},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.value, row.expected) << row.word;
        EXPECT_EQ(row.fromSeed, row.expected) << row.word;
    }
}
} // namespace clothtests
