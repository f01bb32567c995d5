// The view of each settings section. A section whose view is not part of this build says so in
// one line instead of pretending to offer anything.

import type { ComponentType } from 'react';
import { COLOR } from '../../ui';
import { AuditLogSection } from '../audit/AuditLogSection';
import { ArrangeChannelsSection } from '../channels/ArrangeChannelsSection';
import { ChannelsSection } from '../channels/ChannelsSection';
import { RolesSection } from '../roles/RolesSection';
import { IntegrationsSection } from './IntegrationsSection';
import { MembersRolesSection } from './MembersRolesSection';
import { ModerationSection } from './ModerationSection';
import { sectionLabel, type SettingsSectionId } from './settingsSections';

export type SectionView = ComponentType<{ serverUrl: string }>;

export const SECTION_VIEWS: Partial<Record<SettingsSectionId, SectionView>> = {
  integrations: IntegrationsSection,
  moderation: ModerationSection,
  channels: ChannelsSection,
  'arrange-channels': ArrangeChannelsSection,
  roles: RolesSection,
  members: MembersRolesSection,
  'audit-log': AuditLogSection,
};

export const NOT_AVAILABLE_TEXT = 'This section is not available in this version.';

export function UnavailableSection({ id }: { id: SettingsSectionId }) {
  return (
    <div data-settings-section={id}>
      <h2 style={{ margin: 0, fontSize: 20 }}>{sectionLabel(id)}</h2>
      <div style={{ color: COLOR.muted, fontSize: 14, marginTop: 4 }}>{NOT_AVAILABLE_TEXT}</div>
    </div>
  );
}
