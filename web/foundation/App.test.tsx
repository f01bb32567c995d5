import { describe, expect, it } from 'vitest';
import { App } from './App';
import { useTestRoot } from './testing/testRoot';

describe('App', () => {
  const view = useTestRoot();

  it('shows the product name as the page heading', () => {
    view.render(<App />);
    const heading = view.container.querySelector('h1');
    expect(heading?.textContent).toBe('Vostral');
    expect(view.container.querySelector('main')).not.toBeNull();
  });
});
