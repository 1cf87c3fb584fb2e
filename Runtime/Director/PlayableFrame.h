#pragma once
// The records of one evaluation traversal: the frame values shared by every playable it visits
// (effective weight, speed and play state are updated in place on the way down) and the visit of
// one playable with its parent and the edge it was reached through.
#include <cstdint>

class Playable;

enum PlayableFrameKind : int32_t
{
    kFrameUpdate = 0,
    kFrameGraphStarted = 1,
    kFrameGraphStopped = 2,
    kFrameManualEvaluation = 3,
    kFrameGraphDestroyed = 4,
};

struct PlayableFrameInfo
{
    uint64_t frameId = 0;
    double deltaTime = 0.0;
    // The local time of the playable the traversal started at.
    double rootTime = 0.0;
    float baseWeight = 1.0f;
    uint64_t dspClock = 0;
    uint32_t dspSampleRate = 0;
    uint32_t reserved = 0;
    // The managed object script ProcessFrame calls receive; null in prepare passes.
    void* playerObject = nullptr;
    float effectiveWeight = 1.0f;
    float weight = 1.0f;
    float effectiveSpeed = 1.0f;
    int32_t effectivePlayState = 1;
    int32_t kind = kFrameUpdate;
};

struct PlayableFrameVisit
{
    PlayableFrameInfo* frame;
    Playable* playable;
    Playable* parent;
    int32_t processTag;
    void* processUserData;
    float edgeWeight;
    bool changed;
};

// Visits the playable and, while `visit` answers true, its inputs depth first with the effective
// values of each path. `multithreaded`, when given, ends false when a visited playable must stay
// on the main thread. Inputs deeper than kMaxPlayableTraversalDepth below the start are not
// visited (one error), so a pathological chain cannot exhaust a job thread's stack.
constexpr int kMaxPlayableTraversalDepth = 1024;

template <class Visit>
void TraversePlayablesWith(PlayableFrameVisit& visit, const Visit& function, bool* multithreaded, int depth = 0);

#include "Runtime/Director/PlayableFrameTraversal.inl"
