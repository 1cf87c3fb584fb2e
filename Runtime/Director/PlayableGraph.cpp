#include "Runtime/Director/PlayableGraph.h"

PlayableGraph::PlayableGraph()
    : m_PlayablesToDestroy(kMemDirector)
    , m_RootPlayables(kMemDirector)
    , m_IsPlaying(false)
    , m_DestructionRequested(false)
    , m_FirstListFamily(true)
    , m_RootPlayablesDirty(true)
{
}
