/*
 * Checks that equal layouts share one declaration before and after merging, through a subclass
 * that counts creations and records every destruction.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/Interface/VertexDeclarationCache.h"

namespace
{
class CountingDeclarationCache : public VertexDeclarationCache
{
public:
    // Clearing must happen here: once this destructor finishes, virtual calls from the base no
    // longer reach DestroyVertexDeclaration below.
    ~CountingDeclarationCache() override { Clear(); }
    int created = 0;
    std::vector<VertexDeclaration*> destroyed;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout&) override
    {
        ++created;
        // The heap int only lends a distinct address, so it must be cast back before deletion.
        return reinterpret_cast<VertexDeclaration*>(new int(created));
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        destroyed.push_back(declaration);
        delete reinterpret_cast<int*>(declaration);
    }
};

VertexChannelLayout LayoutWithOffset(uint8_t offset)
{
    VertexChannelLayout layout = {};
    layout.channels[1] = ChannelInfo{0, offset, 0, 3};
    return layout;
}

TEST(VertexDeclarationCache, EqualLayoutsShareOneDeclarationBeforeAndAfterMerging)
{
    CountingDeclarationCache cache;
    VertexDeclaration* a = cache.GetVertexDeclaration(LayoutWithOffset(12));
    EXPECT_EQ(a, cache.GetVertexDeclaration(LayoutWithOffset(12)));
    VertexDeclaration* b = cache.GetVertexDeclaration(LayoutWithOffset(16));
    EXPECT_NE(a, b);
    EXPECT_EQ(2, cache.created);
    cache.MergePending();
    EXPECT_EQ(a, cache.GetVertexDeclaration(LayoutWithOffset(12)));
    cache.GetVertexDeclaration(LayoutWithOffset(20));   // stays pending
    cache.Clear();
    // Offsets 12 and 16 were merged and 20 was still pending, so Clear must cover both: 2 + 1 = 3.
    EXPECT_EQ(3u, cache.destroyed.size());
    EXPECT_EQ(3, cache.created);
    cache.Clear();
    // A repeated Clear destroys nothing twice.
    EXPECT_EQ(3u, cache.destroyed.size());
}
}
