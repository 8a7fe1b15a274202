// The program's processes for the benchmarks: every process a pid started,
// and their resident memory from /proc.
import { readFileSync, readdirSync } from 'node:fs';

/** Pids of the process and everything it started. */
export function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const found = [pid];
  for (let i = 0; i < found.length; i++) for (const [child, parent] of parents) if (parent === found[i]) found.push(child);
  return found;
}

/** Name, resident and peak resident memory (MiB) of a process; null once it is gone. */
export function memory(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0) / 1024;
    return { name: /^Name:\s+(.*)$/m.exec(status)[1], rss: field('VmRSS'), peak: field('VmHWM') };
  } catch {
    return null;
  }
}
