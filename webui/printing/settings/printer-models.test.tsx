// @vitest-environment jsdom
import { act, useState } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { encoderPrinterModels } from '../encoding/receipt-encoder';
import { flush, waitFor } from '../dialog/test-kit';
import { groupPrinterModels, PRINTER_BRANDS, PRINTER_MODELS } from './printer-models';
import { PrinterModelSelect } from './ReceiptSettings';
import { mountPoint, unmountPoint } from '../../view/mount-testing';

describe('the printer model table', () => {
  test('the ids are exactly the encoder\'s, in the table\'s label order', () => {
    expect(PRINTER_MODELS.map((model) => model.value).sort()).toEqual(encoderPrinterModels().map((model) => model.id).sort());
    const labels = PRINTER_MODELS.map((model) => model.label.toLowerCase());
    expect(labels).toEqual([...labels].sort());
    expect(PRINTER_BRANDS.map((brand) => brand.value).at(-1)).toBe('Generic');
    const tested = PRINTER_MODELS.filter((model) => model.tested).map((model) => model.value);
    expect(tested).toEqual(['epson-tm-t20ii', 'epson-tm-t20iii']);
  });

  test('grouped by maker: makers by label, Generic between Fujitsu and HP, models in table order', () => {
    const groups = groupPrinterModels();
    expect(groups.map((group) => [group.brand.label, group.models.length])).toEqual([
      ['Bixolon', 2],
      ['Citizen', 1],
      ['Epson', 14],
      ['Fujitsu', 1],
      ['Generic', 3],
      ['HP', 1],
      ['Metapace', 1],
      ['Star', 7],
      ['Xprinter', 2],
      ['Youku', 1],
    ]);
    expect(groups[4].models.map((model) => model.value)).toEqual(['mpt-ii', 'pos-5890', 'pos-8360']);
  });
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('PrinterModelSelect', () => {
  let root: Root;
  let container: HTMLDivElement;
  let chosen: string[];

  function Harness({ initial }: { initial: string }) {
    const [value, setValue] = useState(initial);
    return (
      <PrinterModelSelect
        value={value}
        onChange={(next) => {
          chosen.push(next);
          setValue(next);
        }}
      />
    );
  }

  beforeEach(() => {
    chosen = [];
    ({ container, root } = mountPoint());
  });
  afterEach(async () => {
    await unmountPoint({ container, root });
    document.body.innerHTML = '';
  });

  const trigger = () => container.querySelector('[role="combobox"]')!;
  async function openList() {
    await act(async () => {
      trigger().dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });
    await waitFor(() => document.querySelectorAll('[role="option"]').length === 33, 'the list');
  }

  test('the open list: a heading per maker, then its models; the stored one marked', async () => {
    await act(async () => root.render(<Harness initial="star-mpop" />));
    expect(trigger().textContent).toBe('Star mPOP');
    await openList();
    const rows = [...document.querySelectorAll('.model-select__heading, [role="option"]')].map((node) =>
      node.getAttribute('role') === 'option' ? node.textContent : `# ${node.textContent}`,
    );
    // The whole list: each maker's heading, then its models in the table's order.
    const expected = groupPrinterModels().flatMap(({ brand, models }) => [`# ${brand.label}`, ...models.map((m) => m.label)]);
    expect(rows).toEqual(expected);
    expect(rows.filter((row) => !row!.startsWith('# '))).toEqual(
      [...PRINTER_MODELS].sort((a, b) => a.brand.localeCompare(b.brand)).map((model) => model.label),
    );
    expect(rows.filter((row) => row!.startsWith('# '))).toEqual(
      ['Bixolon', 'Citizen', 'Epson', 'Fujitsu', 'Generic', 'HP', 'Metapace', 'Star', 'Xprinter', 'Youku'].map((b) => `# ${b}`),
    );
    expect(rows.slice(rows.indexOf('# Fujitsu'), rows.indexOf('# HP') + 2)).toEqual([
      '# Fujitsu',
      'Fujitsu FP-1000',
      '# Generic',
      'MPT-II',
      'POS-5890',
      'POS-8360',
      '# HP',
      'HP A779',
    ]);
    const selected = [...document.querySelectorAll('[role="option"][aria-selected="true"]')].map((node) => node.textContent);
    expect(selected).toEqual(['Star mPOP']);
    const option = [...document.querySelectorAll('[role="option"]')].find((node) => node.textContent === 'Youku 58T')!;
    await act(async () => {
      option.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse' }));
      option.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerType: 'mouse' }));
      option.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
      (option as HTMLElement).click();
    });
    await flush(20);
    expect(chosen).toEqual(['youku-58t']);
  });

  test('an unknown id shows as itself and marks no entry; the empty default shows nothing', async () => {
    await act(async () => root.render(<Harness initial="acme-9000" />));
    expect(trigger().textContent).toBe('acme-9000');
    await openList();
    expect(document.querySelectorAll('[role="option"][aria-selected="true"]')).toHaveLength(0);
    await act(async () => root.render(<Harness key="empty" initial="" />));
    expect(trigger().textContent).toBe('');
  });
});
