// The banners across the window under the title bar.

import { InsecureConnectionBanner } from './InsecureConnectionBanner';
import { UpdateBanner } from './UpdateBanner';

export function TopBanners() {
  return (
    <>
      <UpdateBanner />
      <InsecureConnectionBanner />
    </>
  );
}
