// Jobs and rollouts: push a job (the file checked as hq push checks it, every fault named),
// the newest jobs with their count per state, one job's stores each with its state (queued,
// delivered, running, done, failed, refused, expired, offline since ...) and its scales'
// results, cancel; and the drift report.
'use strict';
const JOB_KINDS = ['items', 'hotkeys', 'messages', 'nutrition-table', 'nutrition', 'sales-pull', 'items-pull', 'weight', 'ping'];

function jobDetail(box, refresh) {
  const show = async id => {
    const r = await api('GET', '/api/jobs/' + encodeURIComponent(id));
    if (r.status !== 200) { box.replaceChildren(problemList(r.data)); return; }
    const j = r.data;
    const notes = el('div', { id: 'job-notes' });
    box.hidden = false;
    box.replaceChildren(
      el('h2', { text: `Job ${j.id}: ${j.kind}${j.replaces ? ' (rollback of ' + j.replaces + ')' : ''}` }),
      el('p', { class: 'muted', text: `by ${j.operator} at ${j.issued}` + (j.records ? `, ${j.records} records` : '') +
        (j.notBefore ? `, not before ${j.notBefore}` : '') + (j.expires ? `, expires ${j.expires}` : '') +
        (j.abortAfter >= 0 ? `, the rollout stops after ${j.abortAfter} failed stores` : '') }),
      el('div', { class: 'toolbar' },
        el('button', { type: 'button', class: 'secondary', id: 'job-reload', onclick: () => show(j.id) }, 'Read again'),
        canDo('manager') ? el('button', { type: 'button', id: 'job-cancel', onclick: async () => {
          const c = await api('POST', `/api/jobs/${encodeURIComponent(j.id)}/cancel`);
          notes.replaceChildren(c.status === 200
            ? el('div', { role: 'status' }, el('p', { text: `${c.data.cancelled} stores cancelled, ${c.data.notCancelled} not` }), c.data.notes.length ? el('ul', { class: 'problems' }, c.data.notes.map(n => el('li', { text: n }))) : null)
            : problemList(c.data));
          if (c.status === 200) { await show(j.id); refresh(); }
        } }, 'Cancel what has not gone out') : null),
      notes,
      j.warnings.length ? el('ul', { class: 'problems' }, j.warnings.map(w => el('li', { text: w }))) : null,
      el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'job-stores' },
        el('thead', {}, el('tr', {}, ['Store', 'State', 'Why', 'Scales', 'Changed'].map(h => el('th', { scope: 'col', text: h })))),
        el('tbody', {}, j.stores.map(s => el('tr', { dataset: { store: s.store, state: s.state } },
          el('th', { scope: 'row', text: s.store }),
          el('td', { class: 'state' }, badge(s.state), s.offlineSince ? el('div', { class: 'muted offline', text: 'offline since ' + s.offlineSince }) : null),
          el('td', { class: 'reason', text: s.reason || (s.state === 'scheduled' ? 'due ' + s.due : s.state === 'waiting' ? 'rollout wave ' + (s.wave + 1) : '') }),
          el('td', {}, s.results.length ? el('ul', { class: 'scale-list' }, s.results.map(x => el('li', { class: 'scale', dataset: { scale: x.scale, ok: x.ok } },
            `${x.scale}: `, badge(x.ok ? 'done' : 'failed'), x.count !== null ? ` ${x.count}` : '',
            x.error ? el('div', { class: 'error', text: x.error + (x.detail ? ` (${x.detail})` : '') }) : null))) : ''),
          el('td', { class: 'muted', text: s.at || '' })))))));
    box.focus();
  };
  return show;
}

function jobsPage() {
  const body = el('tbody', { id: 'jobs-body' });
  const dispatched = el('span', { id: 'jobs-dispatched', class: 'muted', role: 'status' });
  const problems = el('div', { id: 'push-problems' });
  const detail = el('section', { id: 'job-detail', class: 'card', tabindex: '-1', hidden: true, 'aria-live': 'polite' });
  const load = async () => {
    const r = await api('GET', '/api/jobs');
    if (r.status !== 200) { body.replaceChildren(el('tr', {}, el('td', { colspan: 6, class: 'error', text: r.data.error }))); return; }
    body.replaceChildren(...r.data.map(j => el('tr', { dataset: { job: j.id } },
      el('td', {}, el('button', { type: 'button', class: 'secondary', 'aria-label': 'Open job ' + j.id, onclick: () => open(j.id) }, j.id)),
      el('td', { text: j.kind + (j.replaces ? ' (rollback)' : '') }), el('td', { text: j.operator }), el('td', { class: 'muted', text: j.issued }),
      el('td', { text: j.storeCount }),
      el('td', {}, Object.entries(j.states).map(([state, n]) => el('span', {}, badge(state), ` ${n} `))))));
  };
  const open = jobDetail(detail, load);
  const field = (id, label, attrs) => el('label', { for: id }, label, el('input', Object.assign({ id }, attrs || {})));
  const kind = el('select', { id: 'push-kind' }, JOB_KINDS.map(k => el('option', { value: k, text: k })));
  const file = el('input', { type: 'file', id: 'push-file', accept: '.json,.jsonl,.csv' });
  const manager = canDo('manager');
  const push = async () => {
    const q = new URLSearchParams({ kind: kind.value });
    for (const [key, id] of [['stores', 'push-stores'], ['scales', 'push-scales'], ['notBefore', 'push-not-before'],
                             ['canary', 'push-canary'], ['abortAfter', 'push-abort']]) {
      const v = document.getElementById(id).value.trim();
      if (v) q.set(key, v);
    }
    if (document.getElementById('push-full').checked) q.set('full', '1');
    let bytes;
    if (file.files[0]) { q.set('name', file.files[0].name); bytes = await file.files[0].arrayBuffer(); }
    const r = await api('POST', '/api/jobs?' + q.toString(), undefined, bytes === undefined ? '' : bytes);
    if (r.status !== 202) { problems.replaceChildren(problemList(r.data)); return; }
    problems.replaceChildren(el('div', { role: 'status' }, el('p', { class: 'muted', text: `job ${r.data.id} pushed` }),
      r.data.notes.length ? el('ul', {}, r.data.notes.map(n => el('li', { class: 'muted', text: n }))) : null));
    await load();
    open(r.data.id);
  };
  setPage('Jobs',
    manager ? el('form', { class: 'card', id: 'push-form', 'aria-label': 'Push a job', onsubmit: e => { e.preventDefault(); push(); } },
      el('h2', { text: 'Push a job' }),
      el('div', { class: 'toolbar' },
        el('label', { for: 'push-kind' }, 'Kind', kind),
        el('label', { for: 'push-file' }, 'Records (.json, .jsonl or .csv)', file),
        field('push-stores', 'Stores (empty: all)', { placeholder: 'S001,S002' }),
        field('push-scales', 'Scales (empty: all)', { placeholder: 'deli1' }),
        field('push-not-before', 'Not before (store time)', { placeholder: 'YYYY-MM-DD hh:mm' }),
        field('push-canary', 'Canary stores first', { inputmode: 'numeric', size: 4 }),
        field('push-abort', 'Stop after failed stores', { inputmode: 'numeric', size: 4 }),
        el('label', { class: 'inline', for: 'push-full' }, el('input', { type: 'checkbox', id: 'push-full' }), 'items whole (not only what changed)'),
        el('button', { type: 'submit', id: 'push-send' }, 'Push')),
      problems) : null,
    detail,
    el('h2', { text: 'Newest jobs' }),
    el('div', { class: 'toolbar' }, el('button', { type: 'button', class: 'secondary', id: 'jobs-refresh', onclick: load }, 'Read again'),
      manager ? el('button', { type: 'button', class: 'secondary', id: 'jobs-dispatch', onclick: async () => {
        const r = await api('POST', '/api/dispatch');
        dispatched.textContent = r.status === 200 ? `${r.data.published} stores' jobs published` : r.data.error;
        load();
      } }, 'Dispatch now (due jobs, next rollout waves)') : null, dispatched),
    el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'jobs' },
      el('thead', {}, el('tr', {}, ['Job', 'Kind', 'Operator', 'Issued', 'Stores', 'States'].map(h => el('th', { scope: 'col', text: h })))), body)));
  load();
  return () => {};
}

function driftPage() {
  const out = el('pre', { id: 'drift-out', class: 'card', 'aria-live': 'polite' });
  const summary = el('p', { id: 'drift-summary', role: 'status' });
  const stores = el('input', { id: 'drift-stores', placeholder: 'S001,S002' });
  const wait = el('input', { id: 'drift-wait', inputmode: 'numeric', value: '30', size: 4 });
  const run = el('button', { type: 'button', id: 'drift-run', disabled: !canDo('manager'), onclick: async () => {
    run.disabled = true;
    summary.textContent = 'asking the stores to read their scales back…';
    const r = await api('POST', '/api/drift', { stores: stores.value.trim(), waitSeconds: Number(wait.value) || 30 });
    run.disabled = false;
    if (r.status !== 200) { summary.textContent = r.data.error; out.textContent = ''; return; }
    summary.textContent = r.data.drifting ? `${r.data.drifting} scales differ, could not be read or have no list` : 'every scale holds its list';
    summary.dataset.drifting = r.data.drifting;
    out.textContent = r.data.lines.join('\n');
  } }, 'Run the drift report');
  setPage('Drift',
    el('p', { class: 'muted', text: 'Each store reads its scales back; every item is compared with the last item list the store finished.' }),
    el('div', { class: 'toolbar' }, el('label', { for: 'drift-stores' }, 'Stores (empty: all)', stores),
      el('label', { for: 'drift-wait' }, 'Wait for read-backs (s)', wait), run),
    summary, out);
  return () => {};
}

// The dashboard's audit log (who changed what here), then the head office's own (every push,
// cancel, refusal and stopped rollout, from the command line too).
function hqAuditPage() {
  auditPage();
  const body = el('tbody', {});
  document.getElementById('page').append(el('h2', { text: 'The head office\'s jobs' }),
    el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'hq-audit' },
      el('thead', {}, el('tr', {}, ['Time', 'Operator', 'Action', 'Job', 'Stores', 'What'].map(h => el('th', { scope: 'col', text: h })))), body)));
  api('GET', '/api/hq-audit').then(r => {
    if (r.status !== 200) { body.replaceChildren(el('tr', {}, el('td', { colspan: 6, class: 'error', text: r.data.error }))); return; }
    body.replaceChildren(...r.data.map(a => el('tr', {}, ['at', 'operator', 'action', 'job', 'stores', 'detail'].map(k => el('td', { text: a[k] || '' })))));
  });
  return () => {};
}
