import { IconPlus } from '@tabler/icons-react';
import { railButtonStyle } from './railStyle';
import { RAIL_COLOR } from '../../ui';

export function AddServerButton({ onPress }: { onPress: () => void }) {
  return (
    <button type="button" aria-label="Add new server" onClick={onPress} style={{ ...railButtonStyle, color: RAIL_COLOR.green }}>
      <IconPlus size={22} />
    </button>
  );
}
