// Figures for the benchmarks: quantiles, summaries, ratios and tables.

export function quantile(list, q) {
  if (list.length === 0) return NaN;
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

export const median = (list) => quantile(list, 0.5);
export const p95 = (list) => quantile(list, 0.95);
export const ms = (v, digits = 1) => (Number.isFinite(v) ? `${v.toFixed(digits)} ms` : '—');
export const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
export const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b > 0 ? a / b : NaN);
export const times = (v) => (Number.isFinite(v) ? `${v.toFixed(2)}×` : '—');
/** "met" or "NOT met" for a figure against its goal. */
export const verdict = (ok) => (ok ? 'met' : 'NOT met');

export function summary(list, digits = 1) {
  return `median ${ms(median(list), digits)}, p95 ${ms(p95(list), digits)}, min ${ms(Math.min(...list), digits)}, max ${ms(Math.max(...list), digits)}`;
}

/** Prints rows (arrays of cells) as a table with aligned columns; the first row is the heading. */
export function printTable(rows, indent = '   ') {
  const widths = rows[0].map((_, c) => Math.max(...rows.map((row) => String(row[c] ?? '').length)));
  for (const [r, row] of rows.entries()) {
    console.log(indent + row.map((cell, c) => (c === 0 ? String(cell).padEnd(widths[c]) : String(cell).padStart(widths[c]))).join('  '));
    if (r === 0) console.log(indent + widths.map((w) => '-'.repeat(w)).join('  '));
  }
}
