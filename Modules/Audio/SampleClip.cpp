/*
 * Ties a clip object to the sound layer through a weak link and a list node, both given up before
 * the clip goes, and reports the load state of its sound.
 */
#include "Modules/Audio/SampleClip.h"

#include "Modules/Audio/AudioManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(SampleClip, {.persistentTypeID = 271})

SampleClip::SampleClip(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_ClipLink = TOVAN_NEW(SoundWeakLink<SampleClip>, kMemAudio)(this);
    m_ModifiedClipNode.owner = this;
}

SampleClip::~SampleClip()
{
    LeaveSoundLayer();
    m_Sound.Release();
}

void SampleClip::MainThreadCleanup()
{
    LeaveSoundLayer();
    Super::MainThreadCleanup();
}

// Runs from MainThreadCleanup and again from the destructor; the nulled link makes the second call
// skip the release.
void SampleClip::LeaveSoundLayer()
{
    SoundList<SampleClip>::Remove(m_ModifiedClipNode);
    if (m_ClipLink)
    {
        m_ClipLink->Clear();
        m_ClipLink->Release();
        m_ClipLink = nullptr;
    }
}

SoundLoadState SampleClip::GetLoadState() const
{
    AudioManager* manager = GetAudioManagerPtr();
    // Without usable audio the clip counts as not loaded, even if it holds a sound.
    if (!manager || manager->IsAudioDisabled())
        return kSoundNotLoaded;
    SoundHandleInstance* instance = m_Sound.Get();
    return instance ? instance->GetLoadState() : kSoundNotLoaded;
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_TRANSFERS(SampleClip)
