// Offers the program's update and the active server's update; at most one banner shows.

import { IconCircleCheck, IconRotate } from '@tabler/icons-react';
import { Banner } from './Banner';
import { chooseUpdateBanner } from './updateBannerChoice';
import { useUpdater } from './useUpdater';

export function UpdateBanner() {
  const updater = useUpdater();
  const choice = chooseUpdateBanner(updater);
  if (!choice) return null;
  const { button } = choice;
  return (
    <Banner
      kind={choice.kind}
      colour={choice.colour}
      text={choice.text}
      icon={choice.kind === 'serverDone' ? <IconCircleCheck size={16} /> : <IconRotate size={16} />}
      button={button && { label: button.label, highlighted: button.highlighted, onPress: () => updater[button.action]() }}
    />
  );
}
