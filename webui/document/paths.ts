// Short display texts for document paths.

function separatorOf(path: string): string {
  return path.includes('\\') ? '\\' : '/';
}

/** The last non-empty segment of the path (the empty text when there is none). */
export function getFileName(path: string): string {
  const segments = path.split(separatorOf(path));
  for (let i = segments.length - 1; i >= 0; i--) {
    if (segments[i] !== '') return segments[i];
  }
  return '';
}

/** The path's folder, shortened with "..." when longer than `maximum`. */
export function shortenPath(path: string, maximum: number): string {
  const separator = separatorOf(path);
  const segments = path.split(separator);
  let prefix = '';
  if (segments.length > 0 && segments[0] === '' && separator === '/') {
    prefix = '/';
    segments.shift();
  }
  if (segments.length >= 2) {
    const folder = prefix + segments.slice(0, -1).join(separator);
    if (folder.length <= maximum) return folder;
  } else {
    if (path.length <= maximum) return path;
    return prefix + segments.join(separator);
  }
  const beforeLast = segments[segments.length - 2];
  if (separator === '\\') return [segments[0], segments[1], '...', beforeLast].join('\\');
  return prefix + [segments[0], '...', beforeLast].join('/');
}
