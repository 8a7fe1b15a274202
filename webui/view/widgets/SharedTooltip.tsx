// One tooltip for many elements: each carries its label in an attribute, and
// the tooltip follows the pointer over them by listeners of its own, so an
// element pays nothing for its tooltip when it is drawn (a row's ring, a
// toolbar's buttons drawn anew for another context).

import { Tooltip } from '@base-ui/react/tooltip';
import { memo, useEffect, useState } from 'react';

/** How long the pointer rests on an element before its tooltip opens. */
const SHARED_TOOLTIP_DELAY_MS = 600;

export interface SharedTooltipProps {
  /** The attribute that holds an element's label. */
  attribute: string;
  side?: 'top' | 'bottom' | 'left' | 'right';
  sideOffset: number;
  positionerClassName: string;
  popupClassName: string;
}

/**
 * Resting on an element with the attribute opens its tooltip; moving off it,
 * leaving the window or pressing closes it. Its props are fixed, so drawing
 * the elements again leaves it alone.
 */
export const SharedTooltip = memo(function SharedTooltip({ attribute, side, sideOffset, positionerClassName, popupClassName }: SharedTooltipProps) {
  const [anchor, setAnchor] = useState<Element | null>(null);
  useEffect(() => {
    let hovered: Element | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const close = () => {
      clearTimeout(timer);
      hovered = null;
      setAnchor(null);
    };
    const over = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target.closest(`[${attribute}]`) : null;
      if (target === hovered) return;
      close();
      if (!target) return;
      hovered = target;
      timer = setTimeout(() => setAnchor(target), SHARED_TOOLTIP_DELAY_MS);
    };
    const out = (event: MouseEvent) => {
      if (!event.relatedTarget) close();
    };
    document.addEventListener('mouseover', over);
    document.addEventListener('mouseout', out);
    document.addEventListener('pointerdown', close);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mouseover', over);
      document.removeEventListener('mouseout', out);
      document.removeEventListener('pointerdown', close);
    };
  }, [attribute]);
  return (
    <Tooltip.Root open={anchor !== null && anchor.isConnected} onOpenChange={(open) => open || setAnchor(null)}>
      <Tooltip.Portal>
        <Tooltip.Positioner anchor={anchor} side={side} sideOffset={sideOffset} className={positionerClassName}>
          <Tooltip.Popup className={popupClassName}>{anchor?.getAttribute(attribute)}</Tooltip.Popup>
        </Tooltip.Positioner>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
});
