// Runs before the first paint (a blocking script in the page head): picks the colour theme from
// the stored choice so the page never flashes in the wrong theme. Inline scripts are not allowed
// by the page policy, so this is a file of its own.
(function () {
  try {
    var root = document.documentElement;
    root.classList.remove('t_dark', 't_light');
    var stored = null;
    try {
      stored = window.localStorage.getItem('theme');
    } catch (error) {
      stored = null;
    }
    var theme = null;
    if (stored === 'system') {
      var query = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;
      // An engine that does not understand the query answers "not all": treat that as dark.
      var understood = query && query.media !== 'not all';
      theme = !understood || query.matches ? 't_dark' : 't_light';
    } else if (stored === 'dark' || stored === null) {
      theme = 't_dark';
    } else if (stored === 'light') {
      theme = 't_light';
    }
    if (theme) root.classList.add(theme);
    root.classList.add('t_unmounted');
  } catch (error) {
    // The page still renders, in the style sheet's default colours.
  }
})();
