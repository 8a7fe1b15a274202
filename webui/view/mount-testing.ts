// A place in the page for a test's React tree (jsdom): a container in the
// body with a root in it, and both gone again after the test.

import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface MountPoint {
  container: HTMLDivElement;
  root: Root;
}

export function mountPoint(): MountPoint {
  const container = document.createElement('div');
  document.body.appendChild(container);
  return { container, root: createRoot(container) };
}

/** Unmounts the tree, letting its effects' clean-ups run, and takes the container out of the page. */
export async function unmountPoint({ container, root }: MountPoint): Promise<void> {
  await act(async () => root.unmount());
  container.remove();
}
