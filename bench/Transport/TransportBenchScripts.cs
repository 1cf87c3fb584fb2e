// The script side of the transport's call benchmark: a batch of 64-byte messages sent from one
// host, and a batch received on the other once all of it has arrived, through NetworkTransport.
// The hosts and the connection are made by the benchmark's native side.
using TovanEngine.Networking;

namespace TransportBench
{
    public static class MessageLoop
    {
        static readonly byte[] s_Message = new byte[64];
        static readonly byte[] s_Buffer = new byte[1500];

        // Answers the messages the transport accepted.
        public static int Send(int host, int connection, int count)
        {
            int sent = 0;
            byte error;
            for (int i = 0; i < count; ++i)
                if (NetworkTransport.Send(host, connection, 0, s_Message, s_Message.Length, out error))
                    ++sent;
            return sent;
        }

        // Answers the data events taken.
        public static int Receive(int host, int count)
        {
            int received = 0;
            byte error;
            int connection, channel, size;
            for (int i = 0; i < count; ++i)
                if (NetworkTransport.ReceiveFromHost(host, out connection, out channel, s_Buffer, s_Buffer.Length, out size, out error)
                    == NetworkEventType.DataEvent)
                    ++received;
            return received;
        }
    }
}
