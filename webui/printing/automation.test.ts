import { afterEach, describe, expect, test, vi } from 'vitest';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

async function load(webdriver: boolean | undefined) {
  const page = Object.create(globalThis) as Record<string, unknown>;
  vi.stubGlobal('window', page);
  vi.stubGlobal('navigator', webdriver === undefined ? {} : { webdriver });
  await import('./automation');
  return page.__VELLANES_PRINTING__ as Record<string, unknown> | undefined;
}

describe('the automation global', () => {
  test('is there only when the page is automated', async () => {
    const exposed = await load(true);
    expect(exposed).toBeDefined();
    expect(Object.keys(exposed!)).toEqual(expect.arrayContaining(['PrintDataService', 'PrintService']));
    expect(typeof exposed!.PrintService).toBe('function');
  });

  test.each([false, undefined])('is absent when navigator.webdriver is %s', async (webdriver) => {
    expect(await load(webdriver)).toBeUndefined();
  });

  test('takes the root store once there is one', async () => {
    await load(true);
    const { exposePrintingForAutomation } = await import('./automation');
    const store = { pool: { getItemById: () => undefined, getItemsByParentId: () => [] } };
    exposePrintingForAutomation(store);
    expect((window as unknown as { __VELLANES_PRINTING__: { store: unknown } }).__VELLANES_PRINTING__.store).toBe(store);
  });
});
