#pragma once
// One allocation for playables that are made together and walked together, such as the private
// subtree a module builds under one of its playables: placed one after another in the order they
// are made, a pass over them reads adjacent memory instead of one heap block per playable. Each
// member still dies on its own through its graph; the block goes with its last member.
//
//   PlayableBlockLayout layout; layout.Add<A>(); layout.Add<B>();
//   PlayableBlock* block = PlayableBlock::Create(layout);
//   A* a = block->Make<A>(graph);  // then B, in the same order
//   block->EndMaking();            // frees a block that no member took
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <new>

class Playable;
class PlayableGraph;

// The bytes a run of playables needs, each at its alignment, in the order they will be made.
class PlayableBlockLayout
{
public:
    template<class T>
    void Add(uint32_t count = 1)
    {
        for (uint32_t i = 0; i < count; ++i)
            m_Size = Place(m_Size, sizeof(T), alignof(T));
    }
    size_t GetSize() const { return m_Size; }
    static size_t Place(size_t offset, size_t size, size_t alignment) { return (offset + alignment - 1) / alignment * alignment + size; }

private:
    size_t m_Size = 0;
};

class PlayableBlock
{
public:
    // Null when memory runs out (or for an empty layout): the caller then makes each playable on
    // its own.
    static PlayableBlock* Create(const PlayableBlockLayout& layout);

    // The next member, made in place and added to `graph`; null once the layout is used up, when
    // the caller makes it on its own.
    template<class T>
    T* Make(PlayableGraph& graph)
    {
        void* memory = Take(sizeof(T), alignof(T));
        if (memory == nullptr)
            return nullptr;
        T* playable = new (memory) T();
        Adopt(*playable, graph);
        return playable;
    }
    // Ends the making: a block that no member took is freed at once.
    void EndMaking();

    // Called by the graph as it deletes a member (after its destructor).
    void ReleaseMember();

private:
    PlayableBlock() = default;
    void* Take(size_t size, size_t alignment);
    void Adopt(Playable& playable, PlayableGraph& graph);

    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Used = 0;
    uint32_t m_Members = 0;
    bool m_Making = true;
};
