import { describe, expect, it } from 'vitest';
import { chooseRoute } from './routeChoice';

describe('chooseRoute', () => {
  it.each([
    { label: 'logbrowser', search: '', expected: 'log-browser' },
    { label: 'main', search: '?view=log-browser', expected: 'log-browser' },
    { label: null, search: '?x=1&view=log-browser', expected: 'log-browser' },
    { label: 'main', search: '', expected: 'chat' },
    { label: null, search: '', expected: 'chat' },
    { label: 'main', search: '?view=other', expected: 'chat' },
    { label: 'LogBrowser', search: '', expected: 'chat' },
  ])('label $label, query "$search"', ({ label, search, expected }) => {
    expect(chooseRoute(label, search)).toBe(expected);
  });
});
