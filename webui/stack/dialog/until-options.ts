// The end times that the "Until" timer offers: six entries five minutes
// apart from the first multiple of five at least ten minutes ahead, then ten
// quarter hours. Every step is taken on the local calendar fields, so a time
// that the clock skips at a daylight-saving change never appears.

const two = (n: number) => String(n).padStart(2, '0');

export const formatTimeOfDay = (date: Date) => `${two(date.getHours())}:${two(date.getMinutes())}`;

const fieldsPlus = (date: Date, minutes: number) =>
  new Date(date.getFullYear(), date.getMonth(), date.getDate(), date.getHours(), date.getMinutes() + minutes, 0, 0);

export function buildUntilTimeOptions(now: Date = new Date()): string[] {
  const minutes = Math.ceil((now.getMinutes() + 10) / 5) * 5;
  const first = new Date(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(), minutes, 0, 0);
  const entries: Date[] = [first];
  for (let i = 1; i < 6; i += 1) entries.push(fieldsPlus(entries[i - 1], 5));
  const sixth = entries[5];
  const quarter = new Date(
    sixth.getFullYear(),
    sixth.getMonth(),
    sixth.getDate(),
    sixth.getHours(),
    Math.floor(sixth.getMinutes() / 15) * 15 + 15,
    0,
    0,
  );
  entries.push(quarter);
  for (let i = 1; i < 10; i += 1) entries.push(fieldsPlus(entries[entries.length - 1], 15));
  const texts: string[] = [];
  for (const entry of entries) {
    const text = formatTimeOfDay(entry);
    if (!texts.includes(text)) texts.push(text);
  }
  return texts;
}

/** The system's IANA time-zone name. */
export function systemTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    return '';
  }
}
