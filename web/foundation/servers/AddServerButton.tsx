import { IconPlus } from '@tabler/icons-react';
import { railButtonStyle } from './railStyle';

export function AddServerButton({ onPress }: { onPress: () => void }) {
  return (
    <button type="button" aria-label="Add new server" onClick={onPress} style={{ ...railButtonStyle, color: '#3ba55d' }}>
      <IconPlus size={22} />
    </button>
  );
}
