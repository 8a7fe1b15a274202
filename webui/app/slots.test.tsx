// @vitest-environment jsdom
import { act, Suspense, type ReactNode } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { mountPoint, unmountPoint, type MountPoint } from '../view/mount-testing';
import { later } from './slots';

function Label({ text }: { text: string }) {
  return <span>{text}</span>;
}

interface Module {
  Label: typeof Label;
}

/** A load that the test answers: `settle` gives the module, `fail` an error. */
function controlledLoad() {
  const answers: { settle: (module: Module) => void; fail: (error: Error) => void }[] = [];
  const load = vi.fn(() => new Promise<Module>((settle, fail) => answers.push({ settle, fail })));
  return { load, answers };
}

const points: MountPoint[] = [];
afterEach(async () => {
  for (const point of points.splice(0)) await unmountPoint(point);
});

/** Mounts `node`; what it shows is the first commit's (a load still pending is not waited for). */
async function mount(node: ReactNode): Promise<MountPoint> {
  const point = mountPoint();
  points.push(point);
  await act(async () => point.root.render(node));
  return point;
}

describe('a view whose code loads later', () => {
  test('shows the fallback until its code has come; once loaded, it renders in the commit that mounts it', async () => {
    const { load, answers } = controlledLoad();
    const view = later(load, (module) => module.Label);
    const first = await mount(
      <Suspense fallback={<i>waiting</i>}>
        <view.view text="one" />
      </Suspense>,
    );
    expect(first.container.textContent).toBe('waiting');
    await act(async () => answers[0].settle({ Label }));
    // The engine may hold the reveal back a little after a fallback.
    await vi.waitFor(() => expect(first.container.textContent).toBe('one'));

    // Mounted again after its code came: no fallback, not even for a frame.
    const second = await mount(
      <Suspense fallback={<i>waiting</i>}>
        <view.view text="two" />
      </Suspense>,
    );
    expect(second.container.textContent).toBe('two');
    expect(load).toHaveBeenCalledTimes(1);
  });

  test('loaded ahead of its first render, it never shows the fallback; a failed load is asked again', async () => {
    const { load, answers } = controlledLoad();
    const view = later(load, (module) => module.Label);
    const failed = expect(view.load()).rejects.toThrow('no script');
    await act(async () => answers[0].fail(new Error('no script')));
    await failed;

    const again = view.load();
    expect(load).toHaveBeenCalledTimes(2);
    await act(async () => answers[1].settle({ Label }));
    await again;
    const point = await mount(
      <Suspense fallback={<i>waiting</i>}>
        <view.view text="ready" />
      </Suspense>,
    );
    expect(point.container.textContent).toBe('ready');
    expect(load).toHaveBeenCalledTimes(2);
  });
});
