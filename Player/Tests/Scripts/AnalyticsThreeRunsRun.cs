// One game in analytics test mode run three times against the loopback test server, whose
// configuration route answers {"prefs":{"a":1,"b":1.5,"c":true,"d":"x"}} and an events address
// that must not be taken ("connect"/"events_end_point" http://example.invalid/x). Each run reads
// the remote settings once they arrive, then waits until the server holds what its session start
// sends: run 1 appStart, appInstall and deviceInfo; run 2 a second appStart; run 3 (a new
// application version) a third appStart, appUpdate and a second deviceInfo.
// check_analytics_three_runs.py then reads the server's record.
using System;
using System.Collections;
using System.IO;
using TovanEngine;
using TovanEngine.Networking;

public class AnalyticsThreeRunsRun : MonoBehaviour
{
    string m_Url;
    int m_Run;
    bool m_Updated;
    string m_Events = "";

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
        {
            if (args[i] == "-webtest-port-file")
                m_Url = "http://127.0.0.1:" + File.ReadAllText(args[i + 1]).Trim();
            if (args[i] == "-test-run")
                m_Run = int.Parse(args[i + 1]);
        }
        RemoteSettings.Updated += () => m_Updated = true;
        StartCoroutine(Run());
    }

    int Count(string type)
    {
        string needle = "\\\"type\\\":\\\"" + type + ".v1\\\"";
        int count = 0;
        for (int at = m_Events.IndexOf(needle); at >= 0; at = m_Events.IndexOf(needle, at + 1))
            ++count;
        return count;
    }

    bool StartArrived()
    {
        if (m_Run == 1)
            return Count("appStart") >= 1 && Count("appInstall") >= 1 && Count("deviceInfo") >= 1;
        if (m_Run == 2)
            return Count("appStart") >= 2;
        return Count("appStart") >= 3 && Count("appUpdate") >= 1 && Count("deviceInfo") >= 2;
    }

    IEnumerator Run()
    {
        for (int frame = 0; frame < 20000 && !m_Updated; ++frame)
            yield return null;
        string keys = string.Join(",", RemoteSettings.GetKeys());
        Debug.Log("three runs: remote settings " + m_Updated + " " + RemoteSettings.GetInt("a", 0) + " " + RemoteSettings.GetFloat("b", 0f) + " "
            + RemoteSettings.GetBool("c", false) + " " + RemoteSettings.GetString("d", "") + " " + RemoteSettings.GetCount() + " [" + keys + "] "
            + RemoteSettings.GetInt("b", 7));
        for (int attempt = 0; attempt < 3000 && !StartArrived(); ++attempt)
        {
            TovanWebRequest request = TovanWebRequest.Get(m_Url + "/collected/three/events");
            yield return request.SendWebRequest();
            m_Events = request.downloadHandler.text;
        }
        Debug.Log("three runs: run " + m_Run + " start events on the server " + StartArrived());
        Application.Quit();
    }
}

// The same game in batch mode without analytics test mode: it plays a few seconds' worth of frames
// and quits, and the server must have heard nothing (check_no_requests.py).
public class AnalyticsQuietRun : MonoBehaviour
{
    int m_Frames;

    void Update()
    {
        if (++m_Frames == 120)
        {
            Debug.Log("quiet run: done");
            Application.Quit();
        }
    }
}
