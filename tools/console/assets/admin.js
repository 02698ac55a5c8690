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
  api('GET', '/api/scales').then(r => {
    if (r.status === 200) for (const s of r.data) scale.append(el('option', { value: s.index, text: s.target }));
    syncCapture();
  });
  const command = el('input', { id: 'raw-command', inputmode: 'numeric', value: '14', size: 5 });
  const argument = el('input', { id: 'raw-argument', inputmode: 'numeric', value: '0', size: 7 });
  const payload = el('input', { id: 'raw-payload', placeholder: 'hex bytes', size: 40 });
  const request = el('input', { type: 'checkbox', id: 'raw-request' });
  const out = el('pre', { id: 'raw-out', class: 'card', 'aria-live': 'polite' });
  const capture = el('input', { type: 'checkbox', id: 'capture-on' });
  const download = el('a', { id: 'capture-download', class: 'button-link', href: '#',
    onclick: e => { e.currentTarget.href = `/api/scales/${scale.value}/capture`; } }, 'Download the capture (pcapng)');
  const syncCapture = async () => {
    const r = await api('GET', '/api/scales');
    if (r.status === 200) { const s = r.data.find(x => String(x.index) === scale.value); capture.checked = !!(s && s.capturing); }
  };
  scale.addEventListener('change', syncCapture);
  capture.addEventListener('change', async () => {
    const r = await api('POST', `/api/scales/${scale.value}/capture`, { on: capture.checked });
    out.textContent = r.status === 200 ? (r.data.capturing ? 'capturing every session to this scale' : 'capture off') : r.data.error;
  });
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
    el('h2', { text: 'Capture the wire' }),
    el('p', { class: 'muted', text: 'Every session to the scale (checks, pushes, pulls) appends to its pcapng file; open it in Wireshark with tools/wireshark/kaltodrv.lua.' }),
    el('div', { class: 'toolbar' }, el('label', { class: 'inline', for: 'capture-on' }, capture, 'capture this scale'), download),
    out);
  return () => {};
}
