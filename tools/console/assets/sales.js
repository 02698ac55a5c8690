// The sales page: filled in once the sales journal is there (see docs/CONSOLE.md).
'use strict';
function salesPage() {
  setPage('Sales', el('p', { class: 'muted', text: 'Sales pull and charts come with the sales journal.' }));
  return () => {};
}
