// The product's web site and its support page, opened in the system's browser.

import { SUPPORT_SITE_BASE_URL } from '../../host/constants';
import { opener } from '../../host/commands';

/** The support page of the product's web site (the opener admits https addresses on it). */
export const SUPPORT_URL = `${SUPPORT_SITE_BASE_URL}/support`;

/** Opens the support page; a failure is only written to the console. */
export async function openSupportPage(): Promise<void> {
  try {
    await opener.openUrl(SUPPORT_URL);
  } catch (error) {
    console.error('Failed to open support URL:', error);
  }
}
