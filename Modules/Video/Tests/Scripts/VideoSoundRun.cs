// A game script that plays the test clip (its sound a 440 Hz stereo tone as long as its 30
// frames) through a VideoPlayer whose audio goes to an AudioSource, looping, for two seconds of
// play, then quits. The clip's folder is named by "-video-clip-folder <folder>"; what the sound
// device played is checked from its recording after the run.
using System;
using System.IO;
using TovanEngine;
using TovanEngine.Video;

public class VideoSoundRun : MonoBehaviour
{
    const float kPlaySeconds = 2.0f;

    VideoPlayer m_Player;
    float m_StartedAt = -1.0f;

    static string Arg(string name)
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == name)
                return args[i + 1];
        return null;
    }

    void Start()
    {
        string folder = Arg("-video-clip-folder");
        if (folder == null)
        {
            Debug.Log("no -video-clip-folder on the command line");
            Application.Quit();
            return;
        }
        // Players read files only inside the game's data folder.
        string path = Application.dataPath + "/c.webm";
        File.Copy(folder + "/c.webm", path, true);

        GameObject go = new GameObject("sounding player");
        AudioSource source = go.AddComponent<AudioSource>();
        m_Player = go.AddComponent<VideoPlayer>();
        m_Player.playOnAwake = false;
        m_Player.targetTexture = new RenderTexture(64, 48, 0);
        m_Player.url = path;
        m_Player.isLooping = true;
        m_Player.audioOutputMode = VideoAudioOutputMode.AudioSource;
        m_Player.controlledAudioTrackCount = 1;
        m_Player.EnableAudioTrack(0, true);
        m_Player.SetTargetAudioSource(0, source);
        m_Player.errorReceived += (player, message) => Debug.Log("sound player ErrorReceived " + message);
        m_Player.started += player =>
        {
            Debug.Log("sound player Started");
            m_StartedAt = Time.realtimeSinceStartup;
        };
        m_Player.Play();
    }

    void Update()
    {
        if (m_StartedAt >= 0.0f && Time.realtimeSinceStartup - m_StartedAt >= kPlaySeconds)
        {
            Debug.Log("sound player played " + kPlaySeconds + " s, audio output " + m_Player.audioOutputMode);
            m_StartedAt = -1.0f;
            Application.Quit();
        }
    }
}
