/*
 * Checks how descriptor pools are sized and chained, how a set key becomes descriptor updates, and
 * two helpers that decode escaped text and sort layout bindings. The pool tests allocate through a
 * chain whose Vulkan calls land in a fake driver, then read back the pools the driver recorded.
 * The pool numbers follow one rule: a new pool gets one and a half times what the last one held
 * plus the new request, but no less than a minimum for each type. The two helpers are tested on
 * plain data without a driver.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "Runtime/GfxDevice/vulkan/Tests/FakeDescriptorDriver.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorPool.h"
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"

namespace
{

// The type is used directly as an array index. That works for the core descriptor types, whose
// values are small; extension types have enum values from a billion up and can't be passed here.
DescriptorTypeCounts CountsOf(VkDescriptorType type, uint32_t count)
{
    DescriptorTypeCounts counts;
    counts.count[type] = count;
    return counts;
}
}

TEST(DescriptorPools, TheFirstPoolHolds255SetsAndTheNextHolds384)
{
    // Declared before the chain, so it is destroyed after it and the fake is still there while the
    // chain goes away.
    FakeDescriptorDriver driver;
    VKDescriptorPoolChain chain(FakeDescriptorDriver::Device());
    const DescriptorTypeCounts counts = CountsOf(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
    // Stops at 255 although the pool is created for 256 sets: the chain moves on one set before
    // the driver's limit. Only 255 of the 1024 uniform buffers are used by then, so it is the set
    // count that ends this pool.
    for (int i = 0; i < 255; ++i)
        ASSERT_NE(chain.Allocate(FakeSetLayout(), &counts), VK_NULL_HANDLE);
    EXPECT_EQ(driver.Pools().size(), 1u);
    EXPECT_EQ(driver.Pools()[0].maxSets, 256u);
    EXPECT_EQ(driver.Pools()[0].sizes[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER], 1024u);
    EXPECT_EQ(driver.Pools()[0].sizes[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], 512u);

    ASSERT_NE(chain.Allocate(FakeSetLayout(), &counts), VK_NULL_HANDLE);
    ASSERT_EQ(driver.Pools().size(), 2u);
    // 255 sets held plus the one requested make 256, and half as much again is 384.
    EXPECT_EQ(driver.Pools()[1].maxSets, 384u);
    EXPECT_EQ(chain.GetCurrentIndex(), 1u);
    EXPECT_EQ(chain.GetPool(1).sets, 1u);
    EXPECT_EQ(driver.AllocationCount(), 256u);
}

TEST(DescriptorPools, ASetTooLargeForThePoolMovesToOneSizedFromWhatItHeld)
{
    FakeDescriptorDriver driver;
    VKDescriptorPoolChain chain(FakeDescriptorDriver::Device());
    const DescriptorTypeCounts two = CountsOf(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2);
    for (int i = 0; i < 10; ++i)
        chain.Allocate(FakeSetLayout(), &two);
    // More than the 512 combined samplers of a first pool, so this set could never fit there,
    // however empty the pool is.
    const DescriptorTypeCounts large = CountsOf(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 600);
    ASSERT_NE(chain.Allocate(FakeSetLayout(), &large), VK_NULL_HANDLE);
    ASSERT_EQ(driver.Pools().size(), 2u);
    const FakePool grown = driver.Pools()[1];
    // Ten sets of 2 make 20 samplers held; with the 600 requested that is 620, and half as much
    // again is 930.
    EXPECT_EQ(grown.sizes[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], 3u * (20u + 600u) / 2u);
    // Types the pool barely used get their minimums; the set count grows by half.
    EXPECT_EQ(grown.sizes[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER], 256u);
    EXPECT_EQ(grown.sizes[VK_DESCRIPTOR_TYPE_STORAGE_IMAGE], 8u);
    // Ten sets held and one requested would grow to 16, which is below the minimum of 64.
    EXPECT_EQ(grown.maxSets, 64u);
}

TEST(DescriptorPools, TypesWithoutAPlaceInTheOldTableNeedNoMorePoolsThanCombinedSamplers)
{
    FakeDescriptorDriver driver;
    size_t poolsFor[3] = {};
    const VkDescriptorType types[3] = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLER};
    for (int t = 0; t < 3; ++t)
    {
        // Forgets the pools of the previous type, so that the size read after the loop counts this
        // type's pools alone.
        driver.ClearRecords();
        VKDescriptorPoolChain chain(FakeDescriptorDriver::Device());
        const DescriptorTypeCounts counts = CountsOf(types[t], 1);
        for (int i = 0; i < 1000; ++i)
            ASSERT_NE(chain.Allocate(FakeSetLayout(), &counts), VK_NULL_HANDLE) << "type " << types[t] << " set " << i;
        poolsFor[t] = driver.Pools().size();
        EXPECT_EQ(chain.GetPoolCount(), poolsFor[t]);
    }
    // Compares the types with each other instead of with fixed counts, so the default sizes may
    // change as long as separate images and samplers don't need more pools than combined ones.
    EXPECT_LE(poolsFor[1], poolsFor[0]);
    EXPECT_LE(poolsFor[2], poolsFor[0]);
    EXPECT_LT(poolsFor[0], 10u);
}

TEST(DescriptorPools, ARefusedPoolAnswersNullAndTheNextRequestTriesAgain)
{
    FakeDescriptorDriver driver;
    VKDescriptorPoolChain chain(FakeDescriptorDriver::Device());
    const DescriptorTypeCounts counts = CountsOf(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
    // Uses up the first pool, so the next request has to create one, and that is the call the
    // driver is told to refuse.
    for (int i = 0; i < 255; ++i)
        chain.Allocate(FakeSetLayout(), &counts);
    driver.SetPoolResult(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(chain.Allocate(FakeSetLayout(), &counts), VK_NULL_HANDLE);
    // The refused pool must not be entered in the chain. Otherwise the retry below would allocate
    // from a pool that doesn't exist.
    EXPECT_EQ(chain.GetPoolCount(), 1u);
    driver.SetPoolResult(VK_SUCCESS);
    EXPECT_NE(chain.Allocate(FakeSetLayout(), &counts), VK_NULL_HANDLE);
    EXPECT_EQ(chain.GetPoolCount(), 2u);
}

TEST(DescriptorPools, AGrowthRequestBelowTheMinimumGetsTheMinimum)
{
    VKDescriptorPoolRecord previous;
    previous.sets = 1;
    // GrownSizes is static and computes from its arguments, so no fake driver is needed. Two
    // storage images grow to 3, under the minimum of 8, and two sets grow to 3, under the minimum
    // of 64.
    const DescriptorPoolSizes sizes = VKDescriptorPoolChain::GrownSizes(previous, CountsOf(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 2), 1);
    EXPECT_EQ(sizes.counts.count[VK_DESCRIPTOR_TYPE_STORAGE_IMAGE], 8u);
    EXPECT_EQ(sizes.maxSets, 64u);
}

TEST(DescriptorWrites, EachBindingOfTheMaskIsOneUpdateOfItsType)
{
    FakeDescriptorDriver driver;
    DescriptorSetKey key = MakeUniformBufferKey(FakeSetLayout(), {{0, 0xB0}});
    key.infos[3].image = VkDescriptorImageInfo{VK_NULL_HANDLE, reinterpret_cast<VkImageView>(uintptr_t(0x77)), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    key.types[3] = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    // The mask decides which bindings are written; without this bit the image info and type set
    // above would be ignored. With bits 0 and 3 set the mask is 9, which gives two updates and
    // skips bindings 1 and 2.
    key.bindingMask |= 1u << 3;
    const VkDescriptorSet set = reinterpret_cast<VkDescriptorSet>(uintptr_t(0x5E7));
    WriteDescriptorSet(set, key, FakeDescriptorDriver::Device());
    const std::vector<FakeWrite> writes = driver.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].binding, 0u);
    EXPECT_EQ(writes[0].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(writes[0].handle, 0xB0u);
    EXPECT_EQ(writes[1].binding, 3u);
    EXPECT_EQ(writes[1].type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    // For an image binding the fake records the view as the handle. The sampler in this key is
    // null and plays no part in the check.
    EXPECT_EQ(writes[1].handle, 0x77u);
    EXPECT_EQ(writes[1].set, set);
}

TEST(EscapedBase64, DecodesTheUnescapedText)
{
    struct Case
    {
        const char* text;
        std::string bytes;
    };
    // X starts a two-character escape, so a digit that is itself an X or a symbol never appears
    // bare; the notes beside the rows give the text after unescaping.
    const Case cases[] = {
        {"SGVsbG8XC", "Hello"},
        {"SGVs\nbG8 =", "Hello"},       // breaks and spaces between digits are skipped
        {"SGVsbG8", "Hello"},           // the end acts like "="
        {"QXB", "C"},                   // Q/ : two digits, one byte
        {"aXAb", std::string("\x6b\xe6", 2)},   // a+b
        {"aXZb", std::string("\x69\x96", 2)},   // aZb
        {"QQXCXCSGk", "A"},             // decoding ends at the first full "="
        {"QXCSGkX", "Hi"},              // a one-digit group is dropped; a trailing X ends the text
        {"", ""},
    };
    for (const Case& c : cases)
    {
        const core::string decoded = DecodeEscapedBase64(core::string(c.text));
        // Built from pointer and length, so the comparison covers the decoded size and wouldn't
        // stop early at a zero byte.
        EXPECT_EQ(std::string(decoded.c_str(), decoded.size()), c.bytes) << c.text;
        EXPECT_EQ(decoded.c_str()[decoded.size()], '\0');
    }
}

TEST(LayoutBindings, SortAscendingByBindingNumber)
{
    // Sets just the binding number; the vector zero-initialises the other fields. Bindings with
    // equal numbers are therefore identical, and their relative order can't be seen by this test.
    auto make = [](std::vector<uint32_t> numbers) {
        std::vector<VkDescriptorSetLayoutBinding> bindings(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i)
            bindings[i].binding = numbers[i];
        return bindings;
    };
    std::vector<uint32_t> reversed, scrambled;
    for (uint32_t i = 0; i < 40; ++i)
        reversed.push_back(39 - i);
    for (uint32_t i = 0; i < 300; ++i)
        scrambled.push_back((i * 7919u) % 101u);   // many equal numbers, ranges above 65 elements
    for (const std::vector<uint32_t>& numbers : {std::vector<uint32_t>{3, 0, 2}, reversed, scrambled})
    {
        // The budget may change how the sort proceeds but not its result, so each list is sorted
        // with both values and compared with std::sort.
        for (const int budget : {0, 64})
        {
            std::vector<VkDescriptorSetLayoutBinding> bindings = make(numbers);
            SortLayoutBindings(bindings.data(), bindings.data() + bindings.size(), budget);
            std::vector<uint32_t> sorted = numbers;
            std::sort(sorted.begin(), sorted.end());
            std::vector<uint32_t> result;
            for (const VkDescriptorSetLayoutBinding& binding : bindings)
                result.push_back(binding.binding);
            EXPECT_EQ(result, sorted) << numbers.size() << " bindings, budget " << budget;
        }
    }
}
