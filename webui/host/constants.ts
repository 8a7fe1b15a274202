// Values that every room may read and that depend on nothing.

/** The scheme and host of the product website, which carries the support pages. */
export const SUPPORT_SITE_BASE_URL = 'https://vellanes.io';
