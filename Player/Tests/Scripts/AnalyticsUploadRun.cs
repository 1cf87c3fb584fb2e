// A game in analytics test mode against the loopback test server (its connect settings name the
// server's configuration and event routes). Run 1 ("-test-run 1") queues five custom events a
// few frames into its session and quits at once, before the session's batch is due; run 2 starts
// the game again and waits until the server holds the five events. check_analytics_upload.py
// then reads what the server received.
using System;
using System.Collections;
using System.IO;
using TovanEngine;
using TovanEngine.Analytics;
using TovanEngine.Networking;

public class AnalyticsUploadRun : MonoBehaviour
{
    string m_Url;
    int m_Run;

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
        StartCoroutine(m_Run == 1 ? QueueEvents() : AwaitUpload());
    }

    IEnumerator QueueEvents()
    {
        for (int frame = 0; frame < 10; ++frame)
            yield return null;
        TovanAnalyticsHandler handler = new TovanAnalyticsHandler();
        string statuses = "";
        for (int i = 1; i <= 5; ++i)
            statuses += (i > 1 ? "," : "") + (int)handler.SendCustomEventName("upload-event-" + i);
        Debug.Log("upload run 1: statuses " + statuses);
        Application.Quit();
    }


    IEnumerator AwaitUpload()
    {
        int found = 0;
        // Bounded by time, not by polls: the server may hold the settings answer back for seconds,
        // and a fast machine answers a poll in a millisecond or two.
        float deadline = Time.realtimeSinceStartup + 60f;
        while (found < 5 && Time.realtimeSinceStartup < deadline)
        {
            TovanWebRequest request = TovanWebRequest.Get(m_Url + "/collected/analytics/events");
            yield return request.SendWebRequest();
            string text = request.downloadHandler.text;
            found = 0;
            for (int i = 1; i <= 5; ++i)
                if (text.Contains("upload-event-" + i))
                    ++found;
        }
        Debug.Log("upload run 2: events on the server " + found);
        Application.Quit();
    }
}
