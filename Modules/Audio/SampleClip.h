#pragma once
// The part of an audio clip the sound layer knows: the format fields, how the clip loads, where
// its encoded data lies, its sound handle, the weak link its sounds keep to it and its place in
// the sound manager's list of modified clips. Stored by itself it carries only its name.
#include <cstdint>
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Objects/NamedObject.h"

enum AudioClipLoadType : int32_t
{
    kAudioClipDecompressOnLoad = 0,
    kAudioClipCompressedInMemory = 1,
    kAudioClipStreaming = 2,
};

class SampleClip : public NamedObject
{
    DECLARE_OBJECT_CLASS(SampleClip, NamedObject)
public:
    SampleClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SampleClip() override;
    void MainThreadCleanup() override;

    // 0 while audio is disabled or no sound is held, else the sound's load state.
    virtual SoundLoadState GetLoadState() const;

    SoundWeakLink<SampleClip>* GetClipLink() const { return m_ClipLink; }
    SoundListNode<SampleClip>& GetModifiedClipNode() { return m_ModifiedClipNode; }
    const StreamedResource& GetResource() const { return m_Resource; }
    const SoundHandle& GetSound() const { return m_Sound; }

    int32_t GetLoadType() const { return m_LoadType; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    bool GetLoadInBackground() const { return m_LoadInBackground; }
    bool GetAmbisonic() const { return m_Ambisonic; }
    bool GetLegacy3D() const { return m_Legacy3D; }
    int32_t GetCompressionFormat() const { return m_CompressionFormat; }

protected:
    // Leaves the modified-clip list and the clip link, so no sound reaches the clip any more.
    void LeaveSoundLayer();

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int32_t m_LoadType = kAudioClipDecompressOnLoad;
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;
    SoundWeakLink<SampleClip>* m_ClipLink;
    SoundListNode<SampleClip> m_ModifiedClipNode;
};
