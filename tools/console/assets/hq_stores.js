// The stores: each store online or offline (since when), each of its scales answering or
// failed with the agent's reason, its outbox and refusals, as the agents' retained status says.
'use strict';
function storeState(s) {
  if (!s.heard) return 'never heard from';
  return s.online ? 'online' : 'offline since ' + (s.offlineSince || '?');
}

function storesPage() {
  const body = el('tbody', { id: 'stores-body' });
  const note = el('p', { id: 'stores-note', class: 'muted', role: 'status' });
  const load = async () => {
    const r = await api('GET', '/api/stores');
    if (r.status !== 200) { note.textContent = r.data.error; return; }
    const failed = r.data.reduce((n, s) => n + s.failedScales, 0);
    note.textContent = `${r.data.length} stores, ${r.data.filter(s => s.online).length} online, ${failed} scales failed; read ${new Date().toLocaleTimeString()}`;
    body.replaceChildren(...r.data.map(s => el('tr', { dataset: { store: s.store, online: s.online } },
      el('th', { scope: 'row' }, s.store, s.configured ? null : el('div', { class: 'muted', text: 'not in the configuration' })),
      el('td', { class: 'store-state' }, badge(s.online ? 'online' : s.heard ? 'offline' : 'unknown'),
        s.online ? null : el('div', { class: 'muted', text: storeState(s) })),
      el('td', {}, el('ul', { class: 'scale-list' }, s.scales.map(c => el('li', { class: 'scale', dataset: { scale: c.name, state: c.state } },
        el('span', { text: c.name + ' ' }), badge(c.state), c.reason ? el('div', { class: c.state === 'failed' ? 'reason error' : 'reason muted', text: c.reason }) : null)))),
      el('td', { text: s.outbox === null ? '?' : s.outbox }),
      el('td', { text: s.jobsRefused === null ? '?' : s.jobsRefused }),
      el('td', { class: 'muted', text: s.lastJob && s.lastJob.id ? `${s.lastJob.kind} ${s.lastJob.id}: ${s.lastJob.ok} of ${s.lastJob.scales} scales, ${s.lastJob.at}` : '' }),
      el('td', { class: 'muted', text: s.at || '' }))));
  };
  setPage('Stores',
    el('div', { class: 'toolbar' }, el('button', { type: 'button', id: 'stores-refresh', onclick: load }, 'Read again')),
    note,
    el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'stores' },
      el('caption', { class: 'muted', text: 'Every store and its scales, as their agents last told the broker' }),
      el('thead', {}, el('tr', {}, ['Store', 'State', 'Scales', 'Outbox', 'Refused jobs', 'Last job', 'Status at']
        .map(h => el('th', { scope: 'col', text: h })))), body)));
  load();
  const timer = setInterval(load, 15000);
  return () => clearInterval(timer);
}
