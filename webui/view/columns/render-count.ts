// Counts the components React renders, for the view tests: a stand-in for
// the developer tools' hook, which React calls after every commit. It must be
// imported before react-dom (first among a test file's imports).

interface Fiber {
  type: unknown;
  flags: number;
  child: Fiber | null;
  sibling: Fiber | null;
  alternate: Fiber | null;
}

/** React's flag of a fiber whose component ran in the commit. */
const PERFORMED_WORK = 1;

let counting: Map<string, number> | null = null;

function nameOf(type: unknown): string | null {
  if (typeof type === 'function') return (type as { displayName?: string; name?: string }).displayName || (type as { name?: string }).name || null;
  if (type && typeof type === 'object') {
    const inner = type as { displayName?: string; type?: unknown; render?: unknown };
    if (inner.displayName) return inner.displayName;
    if (inner.type) return nameOf(inner.type);
    if (inner.render) return nameOf(inner.render);
  }
  return null;
}

// A fiber ran in the commit when it is new or carries the flag; a subtree
// React skipped still holds the fibers of an earlier commit (with their old
// flags), so the walk does not enter it.
function walk(first: Fiber | null, into: Map<string, number>): void {
  for (let node = first; node; node = node.sibling) {
    const previous = node.alternate;
    if (previous === null || node.flags & PERFORMED_WORK) {
      const name = nameOf(node.type);
      if (name) into.set(name, (into.get(name) ?? 0) + 1);
    }
    if (previous === null || node.child !== previous.child) walk(node.child, into);
  }
}

const hook = {
  supportsFiber: true,
  renderers: new Map(),
  inject: () => 1,
  checkDCE: () => undefined,
  onScheduleFiberRoot: () => undefined,
  onCommitFiberUnmount: () => undefined,
  onPostCommitFiberRoot: () => undefined,
  onCommitFiberRoot: (_id: number, root: { current: Fiber }) => {
    if (counting) walk(root.current.child, counting);
  },
};
(globalThis as { __REACT_DEVTOOLS_GLOBAL_HOOK__?: unknown }).__REACT_DEVTOOLS_GLOBAL_HOOK__ = hook;

/** The components rendered while `fn` ran, by name, with how often each ran. */
export function rendersDuring(fn: () => void): Map<string, number> {
  const into = new Map<string, number>();
  counting = into;
  try {
    fn();
  } finally {
    counting = null;
  }
  return into;
}
