using System.Collections.Generic;
using System.Threading;

namespace TovanEngine
{
    // Continuations posted from any thread run on the main thread when the engine executes them.
    internal sealed partial class TovanSynchronizationContext : SynchronizationContext
    {
        struct WorkRequest
        {
            public SendOrPostCallback callback;
            public object state;
        }

        readonly List<WorkRequest> m_Queue = new List<WorkRequest>();
        readonly List<WorkRequest> m_Running = new List<WorkRequest>();

        public override void Post(SendOrPostCallback callback, object state)
        {
            lock (m_Queue)
                m_Queue.Add(new WorkRequest { callback = callback, state = state });
        }

        public override SynchronizationContext CreateCopy()
        {
            return this;
        }

        void Exec()
        {
            // Most frames have nothing posted: they take no lock and run none of the list code,
            // which stays uncompiled until work arrives (its first compile costs more than a
            // millisecond). A post that races this read runs next frame, as it would had it come
            // a moment later.
            if (m_Queue.Count != 0)
                RunPosted();
        }

        void RunPosted()
        {
            lock (m_Queue)
            {
                m_Running.AddRange(m_Queue);
                m_Queue.Clear();
            }
            foreach (WorkRequest work in m_Running)
                work.callback(work.state);
            m_Running.Clear();
        }

        static void InitializeSynchronizationContext()
        {
            if (SynchronizationContext.Current == null)
                SynchronizationContext.SetSynchronizationContext(new TovanSynchronizationContext());
        }

        static void ExecuteTasks()
        {
            TovanSynchronizationContext context = SynchronizationContext.Current as TovanSynchronizationContext;
            if (context != null)
                context.Exec();
        }
    }
}
