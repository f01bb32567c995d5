// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { ProfileRefusal } from '../../foundation/identity/identityStorage';
import { profileRefusalLines } from './profileRefusals';

const server = (name: string) => ({ id: name, name, url: `https://${name.toLowerCase()}.example` });

describe('profileRefusalLines', () => {
  it.each<[string, ProfileRefusal, string]>([
    ['its error text', { server: server('Home'), status: 413, error: 'Profile picture is too large' }, 'Profile picture is too large'],
    ['its status without one', { server: server('Work'), status: 502, error: null }, 'refused (502)'],
    ['no answer', { server: server('Club'), status: null, error: null }, 'no answer'],
  ])('names the server with %s', (_, refusal, reason) => {
    expect(profileRefusalLines([refusal])).toEqual([{ name: refusal.server.name, reason }]);
  });
});
