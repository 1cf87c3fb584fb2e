// A game script that streams the test movie (64 x 48, 10 frames a second, frame i of one colour
// (20i, 255 - 20i, 128) modulo 256, a 440 Hz tone) from the loopback test server named on its
// command line ("-webtest-port-file <file>"), which sends it in 4 KB pieces 50 ms apart. The
// movie texture comes from WWW.GetMovieTexture and plays once it is ready; a second after it
// starts, the movie is drawn through a full-target quad (a copy blit) into a render texture whose
// centre pixel must be the colour of one of the first frames. A webcam texture on this machine
// has no camera to open.
using System;
using System.IO;
using TovanEngine;

public class MovieTextureRun : MonoBehaviour
{
    // The Theora round trip (YCbCr 4:2:0, BT.601) moves a channel by a few steps.
    const int kTolerance = 4;

    WWW m_Download;
    MovieTexture m_Movie;
    float m_PlayStart = -1;
    int m_Frames;

    void Start()
    {
        string url = null;
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == "-webtest-port-file")
                url = "http://127.0.0.1:" + File.ReadAllText(args[i + 1]).Trim();
        if (url == null)
        {
            Debug.Log("no -webtest-port-file on the command line");
            Application.Quit();
            return;
        }
        CheckWebCam();
        m_Download = new WWW(url + "/m.ogv?chunk=4096&pause=50");
        m_Movie = m_Download.GetMovieTexture();
        Debug.Log("movie texture made: " + (m_Movie != null));
        // Nothing has arrived yet: not ready, and no duration estimated from a progress of 0.
        float duration = m_Movie.duration;
        Debug.Log("before the bytes: ready " + m_Movie.isReadyToPlay + ", duration " + duration + ", NaN " + float.IsNaN(duration));
        m_Movie.loop = true;
        Debug.Log("loop " + m_Movie.loop + ", sound clip present " + (m_Movie.audioClip != null));
    }

    static void CheckWebCam()
    {
        WebCamDevice[] devices = WebCamTexture.devices;
        Debug.Log("webcam devices: " + devices.Length);
        WebCamTexture camera = new WebCamTexture();
        camera.Play();
        Debug.Log("webcam name '" + camera.deviceName + "', playing " + camera.isPlaying);
        Color32[] pixels = camera.GetPixels32();
        Debug.Log("webcam pixels of a camera that never ran: " + pixels.Length);
        camera.Stop();
        Destroy(camera);
    }

    static int Byte(float channel) { return (int)Math.Round(channel * 255.0f); }

    // The frame (0 to 63) whose colour the pixel is, or -1.
    static int FrameOf(Color c)
    {
        for (int frame = 0; frame < 64; ++frame)
        {
            int r = (20 * frame) % 256, g = ((255 - 20 * frame) % 256 + 256) % 256;
            if (Math.Abs(Byte(c.r) - r) <= kTolerance && Math.Abs(Byte(c.g) - g) <= kTolerance && Math.Abs(Byte(c.b) - 128) <= kTolerance)
                return frame;
        }
        return -1;
    }

    Color CentrePixel()
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture target = new RenderTexture(64, 48, 0);
        Graphics.Blit(m_Movie, target);
        RenderTexture.active = target;
        Texture2D readBack = new Texture2D(64, 48, TextureFormat.RGBA32, false);
        readBack.ReadPixels(new Rect(0, 0, 64, 48), 0, 0, false);
        RenderTexture.active = previous;
        Color c = readBack.GetPixel(32, 24);
        Destroy(readBack);
        target.Release();
        return c;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Movie == null)
            return;
        if (m_PlayStart < 0)
        {
            if (m_Movie.isReadyToPlay)
            {
                m_Movie.Play();
                m_PlayStart = Time.realtimeSinceStartup;
                Debug.Log("movie " + m_Movie.width + "x" + m_Movie.height + (m_Movie.isPlaying ? " playing" : " not playing") + ", duration " + m_Movie.duration);
            }
            else if (m_Frames > 3000)
            {
                Debug.Log("the movie never became ready");
                Application.Quit();
            }
            return;
        }
        if (Time.realtimeSinceStartup - m_PlayStart < 1.0f)
            return;
        Color c = CentrePixel();
        int frame = FrameOf(c);
        Debug.Log("centre pixel after 1 s is a movie frame: " + (frame >= 0));
        Debug.Log("frame shown after 1 s: " + frame);
        if (frame < 0)
            Debug.Log("centre pixel " + Byte(c.r) + "," + Byte(c.g) + "," + Byte(c.b));
        // Ten frames a second: about the tenth frame shows (the clock starts once the first
        // pictures are decoded, and a frame late by more than its time is skipped).
        Debug.Log("the frame shown is one of the first two seconds: " + (frame >= 1 && frame <= 20));
        Debug.Log("still playing " + m_Movie.isPlaying);
        m_Movie = null;
        Debug.Log("MovieTextureRun done");
        Application.Quit();
    }
}
