import { describe, expect, it } from 'vitest';
import type { ServerEntry } from '../model';
import { PendingRequestDialog, RemovedFromServerDialog } from '../servers/MembershipDialogs';
import { ServerIcon } from '../servers/ServerIcon';
import { isolatedTexts, OVERRIDE_NAME } from '../testing/isolation';
import { inKit } from '../testing/railTestKit';
import { useTestRoot } from '../testing/testRoot';
import { Isolate } from './Isolate';

describe('Isolate', () => {
  const view = useTestRoot();

  it('draws its text unchanged inside a <bdi>', () => {
    view.render(
      <p>
        <Isolate>{OVERRIDE_NAME}</Isolate>.txt
      </p>,
    );
    const bdi = view.container.querySelector('p > bdi')!;
    expect(bdi.textContent).toBe(OVERRIDE_NAME);
    expect(view.container.textContent).toBe(`${OVERRIDE_NAME}.txt`);
  });

  it("isolates the server's initials in the rail", () => {
    const entry: ServerEntry = { id: 's1', name: '\u202Eab', url: 'https://alpha.example' };
    view.render(inKit(<ServerIcon entry={entry} active={false} onSelect={() => undefined} contextOptions={[]} dragging={false} dropTarget={false} />));
    const button = view.container.querySelector('button')!;
    expect(button.querySelector('bdi')).not.toBeNull();
  });

  it.each([
    ['the pending request dialog', PendingRequestDialog],
    ['the removed-from-server dialog', RemovedFromServerDialog],
  ] as const)("%s quotes the server's name direction-isolated", (_case, Shown) => {
    const entry: ServerEntry = { id: 's1', name: OVERRIDE_NAME, url: 'https://alpha.example' };
    const identity = { publicKey: 'pk', username: 'me', pfp: null, encryptionPublicKey: 'enc' };
    const none = () => undefined;
    view.render(inKit(<Shown entry={entry} identity={identity} onClose={none} onApproved={none} onRemove={none} onRejoined={none} />));
    expect(isolatedTexts(document.body)).toContain(OVERRIDE_NAME);
  });
});
