import { IconMenu2, IconUsers } from '@tabler/icons-react';
import type { CSSProperties, ReactNode } from 'react';
import { TOKEN } from '../../ui';

export interface ChatHeaderBarProps {
  title: ReactNode;
  showMemberPane: boolean;
  onToggleMemberPane: () => void;
  /** Absent on the desktop, where the sidebar is always shown. */
  onOpenSidebar?: () => void;
  right?: ReactNode;
}

const iconButton: CSSProperties = {
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
  flexShrink: 0,
  padding: 4,
  border: 'none',
  borderRadius: 6,
  background: 'transparent',
  cursor: 'pointer',
};

/** The bar above a conversation: title on the left, member-pane toggle and extras on the right. */
export function ChatHeaderBar({ title, showMemberPane, onToggleMemberPane, onOpenSidebar, right }: ChatHeaderBarProps) {
  return (
    <header
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 8,
        height: 48,
        flexShrink: 0,
        boxSizing: 'border-box',
        padding: '0 16px',
        borderBottom: `1px solid ${TOKEN.border}`,
      }}
    >
      {onOpenSidebar && (
        <button type="button" aria-label="Open sidebar" onClick={onOpenSidebar} style={{ ...iconButton, color: TOKEN.text }}>
          <IconMenu2 size={20} />
        </button>
      )}
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, minWidth: 0, overflow: 'hidden' }}>{title}</div>
      <div style={{ flex: 1 }} />
      <button
        type="button"
        aria-label="Member list"
        aria-pressed={showMemberPane}
        onClick={onToggleMemberPane}
        style={{
          ...iconButton,
          color: showMemberPane ? TOKEN.text : TOKEN.secondaryText,
          background: showMemberPane ? TOKEN.raised : 'transparent',
        }}
      >
        <IconUsers size={20} />
      </button>
      {right}
    </header>
  );
}
