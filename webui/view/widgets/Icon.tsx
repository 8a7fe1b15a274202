// An icon-font glyph.

import type { HTMLAttributes } from 'react';
import { cx } from './cx';
import { iconFamilyClass, resolveGlyph, type IconLibrary } from './icon-set';

export type { IconLibrary } from './icon-set';

export interface IconProps extends HTMLAttributes<HTMLElement> {
  /** Glyph name of the icon font ("xmark", "file-plus", ...). */
  name: string;
  library?: IconLibrary | (string & {});
  fixedWidth?: boolean;
  className?: string;
}

/** Family class, "fa-" and the glyph, "fa-fw" when fixed-width, then the caller's classes. */
export function iconClassName(name: string, library: string = 'light', fixedWidth = false, className = ''): string {
  const glyph = resolveGlyph(name);
  return cx(iconFamilyClass(library, glyph), `fa-${glyph}`, fixedWidth && 'fa-fw', className);
}

export function Icon({ name, library = 'light', fixedWidth = false, className = '', ...rest }: IconProps) {
  return <i {...rest} className={iconClassName(name, library, fixedWidth, className)} />;
}
