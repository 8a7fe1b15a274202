// A vertical scroll area that fills its parent. Its viewport carries the class
// "overscroll-contain", by which the hierarchy connectors find scroll areas.

import { ScrollArea } from '@base-ui/react/scroll-area';
import type { ReactNode } from 'react';

export function ScrollContainer({ children }: { children?: ReactNode }) {
  return (
    <ScrollArea.Root className="scroll-container">
      <ScrollArea.Viewport className="scroll-container__viewport overscroll-contain">{children}</ScrollArea.Viewport>
      <ScrollArea.Scrollbar orientation="vertical" className="scroll-container__scrollbar">
        <ScrollArea.Thumb className="scroll-container__thumb" />
      </ScrollArea.Scrollbar>
    </ScrollArea.Root>
  );
}
