// Two games on this machine: the server starts on the port the test hands over and quits once its
// one client has come and gone; the client first meets the refusals a new user runs into, then
// connects, looks at its connections and leaves.
using System;
using TovanEngine;

public class NetworkServerRun : MonoBehaviour
{
    int Port() { return int.Parse(Environment.GetEnvironmentVariable("TOVAN_NET_TEST_PORT")); }

    void Start()
    {
        Network.logLevel = 1;
        Debug.Log("server before start: peerType " + (int)Network.peerType + " player " + Network.player);
        NetworkConnectionError result = Network.InitializeServer(32, Port(), false);
        Debug.Log("InitializeServer: " + (int)result + " isServer " + Network.isServer);
        Debug.Log("listening on the test port " + (Network.player.port == Port()));
    }

    void OnServerInitialized(NetworkPlayer player) { Debug.Log("OnServerInitialized(" + player + ")"); }
    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("OnPlayerConnected(" + player + ") connections " + Network.connections.Length);
    }
    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("OnPlayerDisconnected(" + player + ") connections " + Network.connections.Length);
        Application.Quit();
    }
}

public class NetworkClientRun : MonoBehaviour
{
    int Port() { return int.Parse(Environment.GetEnvironmentVariable("TOVAN_NET_TEST_PORT")); }

    void Start()
    {
        Debug.Log("client before connect: peerType " + (int)Network.peerType + " player " + Network.player);
        Debug.Log("empty list: " + (int)Network.Connect(new string[0], Port()));
        Debug.Log("second server: " + (int)Network.InitializeServer(4, Port(), false));
        Debug.Log("connect: " + (int)Network.Connect("127.0.0.1", Port()));
    }

    void OnConnectedToServer()
    {
        NetworkPlayer[] connections = Network.connections;
        string text = "";
        foreach (NetworkPlayer p in connections)
            text += (text.Length > 0 ? "," : "") + p;
        Debug.Log("OnConnectedToServer: player " + Network.player + " isClient " + Network.isClient + " connections [" + text + "]");
        Network.Disconnect();
    }

    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        Debug.Log("OnDisconnectedFromServer(" + reason + ")");
        Application.Quit();
    }
}
