export { FileGuard, OPENING_PROGRESS_DELAY_MS } from './FileGuard';
