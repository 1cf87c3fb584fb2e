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
