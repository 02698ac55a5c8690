// The audit log (managers) and raw frames (engineers).
'use strict';
function auditPage() {
  const body = el('tbody', {});
  setPage('Audit log', el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'audit' },
    el('thead', {}, el('tr', {}, ['Time', 'User', 'Action', 'What', 'Outcome'].map(h => el('th', { scope: 'col', text: h })))), body)));
  api('GET', '/api/audit').then(r => {
    if (r.status !== 200) { body.replaceChildren(el('tr', {}, el('td', { colspan: 5, class: 'error', text: r.data.error }))); return; }
    body.replaceChildren(...r.data.map(e => el('tr', {}, el('td', { text: e.time }), el('td', { text: e.user }), el('td', { text: e.action }),
      el('td', { text: e.detail }), el('td', {}, badge(e.ok ? 'done' : 'failed')))));
  });
  return () => {};
}

function engineerPage() {
  const scale = el('select', { id: 'raw-scale' });
  api('GET', '/api/scales').then(r => { if (r.status === 200) for (const s of r.data) scale.append(el('option', { value: s.index, text: s.target })); });
  const command = el('input', { id: 'raw-command', inputmode: 'numeric', value: '14', size: 5 });
  const argument = el('input', { id: 'raw-argument', inputmode: 'numeric', value: '0', size: 7 });
  const payload = el('input', { id: 'raw-payload', placeholder: 'hex bytes', size: 40 });
  const request = el('input', { type: 'checkbox', id: 'raw-request' });
  const out = el('pre', { id: 'raw-out', class: 'card', 'aria-live': 'polite' });
  setPage('Engineer: raw frames',
    el('p', { class: 'muted', text: 'A frame the scale has no operation for. Every frame sent is in the audit log.' }),
    el('div', { class: 'toolbar' },
      el('label', { for: 'raw-scale' }, 'Scale', scale), el('label', { for: 'raw-command' }, 'Command', command),
      el('label', { for: 'raw-argument' }, 'Argument', argument), el('label', { for: 'raw-payload' }, 'Payload', payload),
      el('label', { class: 'inline', for: 'raw-request' }, request, 'request a reply'),
      el('button', { type: 'button', onclick: async () => {
        const r = await api('POST', `/api/scales/${scale.value}/raw`,
          { command: Number(command.value), argument: Number(argument.value), payload: payload.value, request: request.checked });
        out.textContent = r.status === 200 ? (r.data.ok ? 'acknowledged' : 'not acknowledged') + (r.data.reply ? '\n' + r.data.reply : '') : r.data.error;
      } }, 'Send')),
    out);
  return () => {};
}
