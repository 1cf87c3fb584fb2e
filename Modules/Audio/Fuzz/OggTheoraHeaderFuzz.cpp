// libFuzzer target: an Ogg file from memory loaded by the movie playback (stream search, the
// Theora and Vorbis headers), then played for a few updates and rewound. Whatever the bytes, the
// playback may not read past them, copy by an unchecked size or hang on data that never comes.
// Seeds: the movie test files made by ffmpeg and cut copies (make_movie_fixtures.py --seeds).
#include <cstdint>
#include "Modules/Audio/Video/TheoraMoviePlayback.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// The playback refuses pictures past the device's largest texture; the capabilities a device
// starts from give the limit here.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (GetGraphicsCapsPtr() == nullptr)
        CreateGraphicsCapsInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TheoraMoviePlayback playback(nullptr);
    if (!playback.LoadMovieData(data, size))
        return 0;
    playback.SetLoop(size > 0 && (data[size - 1] & 1) != 0);
    playback.Play();
    for (int update = 0; update < 16 && playback.IsPlaying(); ++update)
        (void)playback.Update();
    playback.Stop();
    return 0;
}
