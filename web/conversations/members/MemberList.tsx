// The member pane beside a server's chat: members grouped by the roles shown apart, then online,
// then offline. Only the rows in view (and a few beyond) are drawn; the rest is empty space of
// the right height, so the scroll bar tells the whole list.

import { memo, useLayoutEffect, useMemo, useRef, useState, type UIEvent } from 'react';
import { useServerRoles } from '../../foundation/root/useServerRoles';
import { Isolate } from '../../foundation/shell/Isolate';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity, ServerMember } from '../../foundation/model';
import { COLOR } from '../../ui';
import { memberGrouper } from './memberGroups';
import { MemberItem } from './MemberItem';
import './members.css';
import {
  anchoredScrollTop,
  blockTop,
  FALLBACK_VIEW_HEIGHT,
  memberPaneLayout,
  rowAt,
  rowsToDraw,
  type MemberPaneLayout,
} from './memberPaneLayout';
import { safeRoleColor } from '../../foundation/schemas/roleColor';

export const MEMBER_PANE_WIDTH = 240;

export interface MemberListProps {
  /** The server's members, in store order. */
  members: readonly ServerMember[];
  serverUrl: string;
  identity: Pick<Identity, 'publicKey' | 'username' | 'pfp'> | null;
}

interface GroupHeaderProps {
  groupKey: string;
  label: string;
  count: number;
  color?: string;
  first: boolean;
}

const GroupHeader = memo(function GroupHeader({ groupKey, label, count, color, first }: GroupHeaderProps) {
  return (
    <div className="member-pane-header" data-member-group={groupKey} data-first={first || undefined} style={{ color: safeRoleColor(color) ?? COLOR.muted }}>
      <Isolate>{label}</Isolate>
      {` — ${count}`}
    </div>
  );
});

/** The scroller's height, or the fallback while it has none (not laid out). */
function viewHeightOf(element: HTMLElement | null): number {
  const height = element?.clientHeight ?? 0;
  return height > 0 ? height : FALLBACK_VIEW_HEIGHT;
}

export function MemberList({ members, serverUrl, identity }: MemberListProps) {
  const roles = useServerRoles(serverUrl);
  const presences = useAppStore((s) => s.presences);
  const [grouper] = useState(memberGrouper);
  const groups = grouper(members, presences, roles);
  const layout = useMemo(() => memberPaneLayout(groups), [groups]);

  const scrollerRef = useRef<HTMLDivElement>(null);
  const [viewHeight, setViewHeight] = useState(FALLBACK_VIEW_HEIGHT);
  // The scroll position with the layout it belongs to. When the rows change, the position moves
  // with the first row in view, so rows coming or going above it do not shift what is read.
  const [scroll, setScroll] = useState<{ layout: MemberPaneLayout; top: number }>({ layout, top: 0 });
  let scrollTop = scroll.top;
  if (scroll.layout !== layout) {
    // The scroller's own position when there is one: its last scroll event may not have come yet.
    const current = scrollerRef.current?.scrollTop ?? scroll.top;
    scrollTop = anchoredScrollTop(scroll.layout, layout, current, viewHeight);
    setScroll({ layout, top: scrollTop });
  }

  useLayoutEffect(() => {
    const scroller = scrollerRef.current;
    if (scroller && Math.abs(scroller.scrollTop - scrollTop) >= 1) scroller.scrollTop = scrollTop;
  }, [layout, scrollTop]);

  useLayoutEffect(() => {
    const scroller = scrollerRef.current;
    const measure = () => setViewHeight(viewHeightOf(scroller));
    measure();
    if (!scroller || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(scroller);
    return () => observer.disconnect();
  }, []);

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const scroller = event.currentTarget;
    const top = scroller.scrollTop;
    setViewHeight(viewHeightOf(scroller));
    setScroll((current) => (current.top === top ? current : { layout: current.layout, top }));
  };

  const [first, end] = rowsToDraw(layout, scrollTop, viewHeight);
  const drawn = [];
  for (let index = first; index < end; index++) {
    const row = rowAt(layout, index);
    drawn.push(
      row.kind === 'header' ? (
        <GroupHeader key={row.key} groupKey={row.key.slice('header-'.length)} label={row.label} count={row.count} color={row.color} first={index === 0} />
      ) : (
        <MemberItem key={row.key} serverUrl={serverUrl} publicKey={row.member.publicKey} identity={identity} dimmed={row.dimmed} />
      ),
    );
  }

  return (
    <div
      className="member-pane"
      data-member-pane={serverUrl}
      style={{ width: MEMBER_PANE_WIDTH, minWidth: MEMBER_PANE_WIDTH, height: '100%', background: '#1e1e1e', display: 'flex', flexDirection: 'column' }}
    >
      <div ref={scrollerRef} className="member-pane-scroll" tabIndex={0} onScroll={onScroll} style={{ flex: 1, minHeight: 0, overflowY: 'auto' }}>
        <div className="member-pane-content" style={{ height: layout.height }}>
          <div className="member-pane-window" style={{ top: blockTop(layout, first) }}>
            {drawn}
          </div>
        </div>
      </div>
    </div>
  );
}
