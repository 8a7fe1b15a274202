// Types of the fake stack service, for the interface tests.
export interface StackServiceStart {
  body: string;
  headers: Record<string, string | string[] | undefined>;
}
export interface FakeStackRecord {
  id: string;
  data: { tasks: { id: string; finished: boolean; text?: string; breadcrumb?: string[] }[]; configuration: unknown };
}
export interface FakeStackService {
  url: string;
  starts: StackServiceStart[];
  stacks: Map<string, FakeStackRecord>;
  nextId: string | undefined;
  streamOpens(id: string): number;
  openStreams(id: string): number;
  pushUpdate(id: string, options?: { encoding?: 'record' | 'raw' | 'double' | 'triple' | 'empty'; data?: unknown }): void;
  setFinished(id: string, taskId: string, finished: boolean): void;
  heartbeat(id: string): void;
  dropStreams(id: string): void;
  failNextStreams(options?: { status?: number; contentType?: string; count?: number }): void;
  holdNextStreams(count?: number): void;
  scriptNextStart(options?: { status?: number; body?: unknown; contentType?: string; hold?: boolean }): () => void;
  close(): Promise<void>;
}
export function startStackService(): Promise<FakeStackService>;
