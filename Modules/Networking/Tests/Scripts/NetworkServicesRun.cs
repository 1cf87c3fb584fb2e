// The master server's script calls without a master server (no address is set by default, so a
// request fails with its message), and round-trip measurements as a game makes them: the
// loopback through the system's ping program, an address that is no address, and a ping program
// that does not exist. The run quits when the last measurement has ended.
using System.Runtime.CompilerServices;
using TovanEngine;

public class PingProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void SetProgram(string path);
}

public class NetworkServicesRun : MonoBehaviour
{
    Ping loopback;
    Ping option;
    Ping missing;
    int stage;

    void OnMasterServerEvent(MasterServerEvent e) { Debug.Log("master server event " + e); }
    void OnFailedToConnectToMasterServer(NetworkConnectionError e) { Debug.Log("master server failure " + e); }

    void Start()
    {
        Debug.Log("master " + MasterServer.ipAddress + ":" + MasterServer.port + " rate " + MasterServer.updateRate + " dedicated " + MasterServer.dedicatedServer);
        MasterServer.RegisterHost("", "");
        MasterServer.RegisterHost("game", "name", "comment");
        MasterServer.RequestHostList("game");
        MasterServer.ipAddress = "127.0.0.1:1234";
        MasterServer.updateRate = 0;
        MasterServer.dedicatedServer = true;
        Debug.Log("master now " + MasterServer.ipAddress + ":" + MasterServer.port + " rate " + MasterServer.updateRate + " dedicated " + MasterServer.dedicatedServer);
        Debug.Log("hosts " + MasterServer.PollHostList().Length);
        MasterServer.ClearHostList();
        Debug.Log("public address answered " + (Network.HavePublicAddress() || !Network.HavePublicAddress()));
        Debug.Log("local address set " + (Network.player.ipAddress.Length > 0));
        // No facilitator is set by default: a connect by GUID (here GUID 0: the text is no number) fails.
        Debug.Log("connect by guid " + Network.Connect("not a number"));
        Network.Disconnect(0);

        loopback = new Ping("127.0.0.1");
        option = new Ping("-c 9");
        Debug.Log("queued " + loopback.ip + " done " + loopback.isDone + " time " + loopback.time + ", " + option.ip + " done " + option.isDone);
    }

    void Update()
    {
        // A measurement that never ends fails the run here rather than at the harness's time limit.
        if (Time.realtimeSinceStartup > 30)
        {
            Debug.Log("gave up waiting at stage " + stage);
            Application.Quit();
            return;
        }
        if (stage == 0 && loopback.isDone && option.isDone)
        {
            // A machine that refuses echo requests to this user fails the run with a logged error.
            Debug.Log("loopback done, measured " + (loopback.time >= 0));
            Debug.Log("option done, time " + option.time);
            PingProbe.SetProgram("/nonexistent/ping-program");
            missing = new Ping("127.0.0.1");
            stage = 1;
        }
        else if (stage == 1 && missing.isDone)
        {
            Debug.Log("missing program done, time " + missing.time);
            missing.DestroyPing();
            Debug.Log("destroyed done " + missing.isDone);
            try
            {
                Debug.Log(missing.time);
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("destroyed time: " + e.Message);
            }
            stage = 2;
            Application.Quit();
        }
    }
}
