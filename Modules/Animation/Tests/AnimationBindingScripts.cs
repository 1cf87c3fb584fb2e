using TovanEngine;

namespace AnimationBindingTests
{
    public class Mover : MonoBehaviour
    {
        public float speed;
        public bool on;
        public Transform t;
    }
}

namespace AnimationBindingTests
{
    public class Idle : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
    }
    public class FastIdle : Idle {}
    public class Wave : StateMachineBehaviour
    {
        public override void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public void OnStateMove(int layerIndex) {}
    }
    [SharedBetweenAnimators]
    public class SharedMarker : MonoBehaviour {}
    public class Foo {}
}

namespace AnimationBindingTests
{
    public enum Gait { Walk, Trot, Gallop }

    // Records every animation event it receives.
    public class EventProbe : MonoBehaviour
    {
        public static string log = "";
        public EventProbe() { log += "ctor;"; }
        public void OnI(int value) { log += "I" + value + ";"; }
        public void OnF(float value) { log += "F" + value + ";"; }
        public void OnS(string value) { log += "S" + value + ";"; }
        public void OnE(AnimationEvent e)
        {
            int source = e.isFiredByAnimator ? 2 : (e.isFiredByLegacy ? 1 : 0);
            log += "E" + source + "," + e.functionName + "," + e.intParameter + "," + e.animatorClipInfo.weight + "," + e.animatorStateInfo.length + ";";
        }
        public void OnEnum(Gait value) { log += "N" + (int)value + ";"; }
        public void OnT(Transform t) { log += "T" + (t == null ? "null" : t.name) + ";"; }
        public void Two(int a, int b) { log += "Two;"; }
        public System.Collections.IEnumerator Co() { log += "C0;"; yield return null; log += "C1;"; }
        public void Now() { DestroyImmediate(this); log += "now;"; }
        public void Later() { Destroy(this); log += "later;"; }
        // Replaces the events of the clip being played while its event is being fired.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void ReplaceClipEvents();
        public void Replace(int value) { ReplaceClipEvents(); log += "R" + value + ";"; }
        public static string TakeLog() { string taken = log; log = ""; return taken; }
    }
}
