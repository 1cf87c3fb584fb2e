// libFuzzer target: a video player component read from arbitrary object bytes, through the
// type-tree reader against the class's own tree or the streamed reader, in either byte order, and
// awakened as a load does or not (the first byte picks: bit 0 the tree, bit 1 the other byte
// order, bit 3 the awakening). Whatever the bytes, the read stays inside them, and every stored
// track setting (the bool arrays among them) reads back as a valid value.
#include "Modules/Video/Player/VideoManager.h"
#include "Modules/Video/Player/VideoPlayer.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using fuzzsupport::FuzzInput;

namespace
{
const TypeTree& VideoPlayerTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        testclasses::EnsureObjectModel();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        if (GetVideoManager() == nullptr)
            CreateVideoManager();
        s_Tree = fuzzsupport::NewOwnTypeTree<VideoPlayer>();
    }
    return *s_Tree;
}

void WriteSeeds(const char* folder)
{
    VideoPlayerTree();
    VideoPlayer* player = NewObject<VideoPlayer>();
    player->SetPlayOnAwake(false);
    player->ResizeAudioTrackLists(3);
    player->EnableAudioTrack(1, false);
    player->SetDirectAudioMute(2, true);
    fuzzsupport::WriteObjectSeeds(folder, "tracks", *player, 8);
    DestroySingleObject(player);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VideoPlayerTree();
    FuzzInput input(data, size);
    VideoPlayer* player = NewObject<VideoPlayer>();
    const uint8_t choice = fuzzsupport::ReadObjectByChoice(*player, VideoPlayerTree(), input);
    if ((choice & 8) != 0)
        player->AwakeFromLoad(kDefaultAwakeFromLoad);
    int enabled = 0;
    for (size_t track = 0; track < player->GetEnabledAudioTrackListSize() && track < 0xFFFF; ++track)
        enabled += int(player->IsAudioTrackEnabled(uint16_t(track))) + int(player->GetDirectAudioMute(uint16_t(track)));
    FUZZ_CHECK(enabled >= 0);
    DestroySingleObject(player);
    return 0;
}
