// The scales page: each scale's state with the reason, its counts, last push and pull, and the
// live weight on demand. The events redraw it as checks and jobs change a state.
'use strict';
function scalesPage() {
  const body = el('tbody', { id: 'scales-body' });
  const weights = {};
  let seen = -1;
  const draw = scales => {
    if (scales.length && scales[0].version < seen) return;  // an older board than the one shown
    if (scales.length) seen = scales[0].version;
    body.replaceChildren(...scales.map(s => el('tr', { dataset: { index: s.index, state: s.state } },
      el('td', {}, el('strong', { text: s.target }), s.busyWith ? el('div', { class: 'muted', text: 'busy: ' + s.busyWith }) : null),
      el('td', { class: 'state' }, badge(s.state)),
      el('td', { class: 'reason', text: s.reason || '' }),
      el('td', { text: s.itemCount === null ? '?' : s.itemCount }),
      el('td', { text: s.saleCount === null ? '?' : s.saleCount }),
      el('td', { class: 'muted', text: s.lastPush || '' }),
      el('td', { class: 'muted', text: s.lastPull || '' }),
      el('td', { class: 'muted', text: s.checkedAt || '' }),
      el('td', {},
        el('button', { type: 'button', class: 'secondary', 'aria-label': 'Read the weight of ' + s.target,
                       onclick: () => readWeight(s.index) }, 'Weight'),
        el('div', { class: 'muted', id: 'weight-' + s.index, 'aria-live': 'polite', text: weights[s.index] || '' })))));
  };
  const readWeight = async i => {
    weights[i] = 'reading…';
    document.getElementById('weight-' + i).textContent = weights[i];
    const r = await api('GET', `/api/scales/${i}/weight`);
    weights[i] = r.status === 200 ? `${r.data.text} ${r.data.stable ? '(stable)' : '(settling)'}` : r.data.error;
    const cell = document.getElementById('weight-' + i);
    if (cell) cell.textContent = weights[i];
  };
  const check = el('button', { type: 'button', id: 'check-now', onclick: async () => {
    check.disabled = true;
    const r = await api('POST', '/api/scales/check');
    check.disabled = false;
    if (r.status === 200) draw(r.data);
  } }, 'Check every scale now');
  setPage('Scales', el('div', { class: 'toolbar' }, check),
    el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'scales' },
      el('caption', { class: 'muted', text: 'Every scale of the store, checked at an interval' }),
      el('thead', {}, el('tr', {}, ['Scale', 'State', 'Reason', 'Items', 'Sales', 'Last push', 'Last pull', 'Checked', 'Weight']
        .map(h => el('th', { scope: 'col', text: h })))), body)));
  on('scales', draw);
  api('GET', '/api/scales').then(r => { if (r.status === 200) draw(r.data); });
  return () => off('scales', draw);
}
