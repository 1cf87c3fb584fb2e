// A game script that hands work to the main thread's synchronisation context: work posted from
// another thread, and the rest of an async method after an await. The player runs both on the main
// thread in its frame, in the order they were posted.
using System.Threading;
using System.Threading.Tasks;
using TovanEngine;

public class SynchronizationContextRun : MonoBehaviour
{
    int m_MainThread;
    bool m_Posted;
    bool m_Awaited;

    void Start()
    {
        m_MainThread = Thread.CurrentThread.ManagedThreadId;
        SynchronizationContext context = SynchronizationContext.Current;
        Debug.Log("the main thread has a synchronisation context: " + (context != null));
        Thread worker = new Thread(() => context.Post(_ => {
            m_Posted = true;
            Debug.Log("work posted from another thread ran on the main thread: " + OnMainThread());
        }, null));
        worker.Start();
        worker.Join();
        AwaitYield();
    }

    bool OnMainThread()
    {
        return Thread.CurrentThread.ManagedThreadId == m_MainThread;
    }

    async void AwaitYield()
    {
        await Task.Yield();
        m_Awaited = true;
        Debug.Log("an async method went on after its await on the main thread: " + OnMainThread());
    }

    void Update()
    {
        if (m_Posted && m_Awaited)
        {
            Debug.Log("quitting");
            Application.Quit();
        }
    }
}
