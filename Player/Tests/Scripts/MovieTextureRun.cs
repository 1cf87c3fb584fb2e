// A game script that streams the test movie (64 x 48, 10 frames a second, frame i of one colour
// (20i, 255 - 20i, 128) modulo 256, a 440 Hz tone) from the loopback test server named on its
// command line ("-webtest-port-file <file>"), which sends it in 4 KB pieces 50 ms apart. The
// movie texture comes from WWW.GetMovieTexture and plays once it is ready on a quad in the scene,
// which the camera renders into a target. A second after the movie starts, the centre pixel of
// that render must be the colour of the frame the movie texture then shows: the same frame's copy
// of the texture (a blit in the same player frame, with no movie update between) names it. A
// webcam texture on this machine has no camera to open.
using System;
using System.IO;
using TovanEngine;

public class MovieTextureRun : MonoBehaviour
{
    // The Theora round trip (YCbCr 4:2:0, BT.601) moves a channel by a few steps.
    const int kTolerance = 4;

    const int kWidth = 64, kHeight = 48;

    WWW m_Download;
    MovieTexture m_Movie;
    Camera m_Camera;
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
        ShowOnAQuad();
    }

    // A quad filling the middle of the camera's view, drawn with the movie through a plain
    // texture copy (no lighting, no tint); the camera renders only when asked.
    void ShowOnAQuad()
    {
        m_Camera = (Camera)GetComponent(typeof(Camera));
        m_Camera.transform.position = Vector3.zero;
        m_Camera.transform.rotation = Quaternion.identity;
        m_Camera.clearFlags = CameraClearFlags.SolidColor;
        m_Camera.backgroundColor = new Color(0, 0, 0, 1);
        m_Camera.targetTexture = new RenderTexture(kWidth, kHeight, 24);
        m_Camera.enabled = false;
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.transform.position = new Vector3(0, 0, 1);
        Renderer renderer = (Renderer)quad.GetComponent(typeof(Renderer));
        Material material = new Material(Shader.Find("Hidden/BlitCopy"));
        material.mainTexture = m_Movie;
        renderer.sharedMaterial = material;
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

    Color CentreOf(RenderTexture target)
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        Texture2D readBack = new Texture2D(kWidth, kHeight, TextureFormat.RGBA32, false);
        readBack.ReadPixels(new Rect(0, 0, kWidth, kHeight), 0, 0, false);
        RenderTexture.active = previous;
        Color c = readBack.GetPixel(kWidth / 2, kHeight / 2);
        Destroy(readBack);
        return c;
    }

    // The movie texture as it is now, copied whole into a target.
    Color TextureCentre()
    {
        RenderTexture copy = new RenderTexture(kWidth, kHeight, 0);
        Graphics.Blit(m_Movie, copy);
        Color c = CentreOf(copy);
        copy.Release();
        return c;
    }

    static string Bytes(Color c) { return Byte(c.r) + "," + Byte(c.g) + "," + Byte(c.b); }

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
        m_Camera.Render();
        Color scene = CentreOf(m_Camera.targetTexture);
        int frame = FrameOf(TextureCentre());
        Debug.Log("the movie texture shows a movie frame after 1 s: " + (frame >= 0));
        Debug.Log("frame shown after 1 s: " + frame);
        int r = (20 * frame) % 256, g = ((255 - 20 * frame) % 256 + 256) % 256;
        bool matches = frame >= 0 && Math.Abs(Byte(scene.r) - r) <= kTolerance && Math.Abs(Byte(scene.g) - g) <= kTolerance
                       && Math.Abs(Byte(scene.b) - 128) <= kTolerance;
        Debug.Log("the quad's centre pixel is the colour of the frame shown: " + matches);
        Debug.Log("quad centre " + Bytes(scene) + ", frame " + frame + " is " + r + "," + g + ",128");
        // Ten frames a second: about the tenth frame shows (the clock starts once the first
        // pictures are decoded, and a frame late by more than its time is skipped).
        Debug.Log("the frame shown is one of the first two seconds: " + (frame >= 1 && frame <= 20));
        Debug.Log("still playing " + m_Movie.isPlaying);
        m_Movie = null;
        Debug.Log("MovieTextureRun done");
        Application.Quit();
    }
}
