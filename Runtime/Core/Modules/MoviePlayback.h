#pragma once
// The audio side of a playing movie, as an audio clip sees it: the movie's sound format, and the
// clip it feeds. Its decoder pushes 16-bit PCM into the clip's queue.
// Threads: main thread, except the queue pushes (the decoder's thread).
class AudioClip;
class SoundChannel;

class MoviePlayback
{
public:
    virtual ~MoviePlayback() {}
    // Both 0 for a movie without sound.
    virtual int GetMovieAudioChannelCount() const = 0;
    virtual int GetMovieAudioRate() const = 0;
    // Seconds; negative while unknown.
    virtual double GetMovieTotalDuration() const = 0;
    // The clip the movie feeds; a clip that goes away hands null.
    virtual void SetMovieAudioClip(AudioClip* clip) = 0;
    virtual AudioClip* GetMovieAudioClip() const = 0;
    // The channel an audio source started on the movie's clip: the movie pauses, loops and stops
    // it with the pictures and reads its audio clock from it.
    virtual void SetAudioChannel(const SoundChannel& channel) = 0;
};
