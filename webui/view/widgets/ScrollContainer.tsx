// A vertical scroll area that fills its parent. Its viewport carries the class
// "overscroll-contain", by which the hierarchy connectors find scroll areas.

import { ScrollArea } from '@base-ui/react/scroll-area';
import type { ReactNode, Ref } from 'react';

export function ScrollContainer({ children, viewportRef }: { children?: ReactNode; viewportRef?: Ref<HTMLDivElement> }) {
  return (
    <ScrollArea.Root className="scroll-container">
      <ScrollArea.Viewport ref={viewportRef} className="scroll-container__viewport overscroll-contain">
        {children}
      </ScrollArea.Viewport>
      <ScrollArea.Scrollbar orientation="vertical" className="scroll-container__scrollbar">
        <ScrollArea.Thumb className="scroll-container__thumb" />
      </ScrollArea.Scrollbar>
    </ScrollArea.Root>
  );
}
