import { describe, expect, it } from 'vitest';
import { userIdFromPath } from './UserPreviewPage';

describe('userIdFromPath', () => {
  it.each([
    ['/user/preview', 'preview'],
    ['/user/preview.html', 'preview'],
    ['/user/a%20b', 'a b'],
    ['/user/%E0%A4%A', '%E0%A4%A'],
  ])('%s -> %s', (path, id) => {
    expect(userIdFromPath(path)).toBe(id);
  });
});
