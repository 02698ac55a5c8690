// A job's progress, scale by scale, as the events tell it: a bar, the step, the outcome.
'use strict';
function jobPanel() {
  const box = el('div', { class: 'jobs card', 'aria-live': 'polite', hidden: true });
  let watched = null, seen = -1;
  const draw = job => {
    // The events and the first read may arrive in either order: the newest version wins.
    if (!watched || job.id !== watched || job.version < seen) return;
    seen = job.version;
    box.hidden = false;
    box.replaceChildren(
      el('h2', {}, `${({ push: 'Push', compare: 'Compare', pull: 'Pull' })[job.kind] || job.kind} ${job.set} (job ${job.id}) `, badge(job.state)),
      ...job.scales.map(s => el('div', { class: 'scale-progress', dataset: { target: s.target, state: s.state } },
        el('span', {}, s.target, ' ', badge(s.state)),
        el('progress', { max: s.total || 1, value: s.state === 'done' ? (s.total || 1) : s.done,
                         'aria-label': `${s.target}: ${s.step || 'waiting'}` }),
        el('span', { class: 'muted' }, s.step ? `${s.step}: ${s.done}${s.total ? ' of ' + s.total : ''}` : ''),
        s.detail ? el('span', { class: s.state === 'failed' ? 'error' : 'muted', style: 'grid-column: 1 / -1' }, s.detail) : null,
        s.differences && s.differences.length
          ? el('ul', { class: 'problems', style: 'grid-column: 1 / -1' }, s.differences.map(d => el('li', { text: d }))) : null)));
  };
  on('job', draw);
  return {
    node: box,
    // verify: read back after a push; for a sales pull, close each scale once its file is written.
    async start(kind, set, scales, verify) {
      const r = kind === 'pull' ? await api('POST', '/api/sales/pull', { scales, close: verify })
                                : await api('POST', '/api/jobs', { kind, set, scales, verify });
      if (r.status !== 202) {
        box.hidden = false;
        box.replaceChildren(problemList(r.data));
        return;
      }
      watched = r.data.id;
      seen = -1;
      const now = await api('GET', '/api/jobs/' + watched);
      if (now.status === 200) draw(now.data);
    },
  };
}

// The target chooser and the push and compare buttons of a kept set.
function pushControls(set, panel, canCompare) {
  const choice = el('select', { id: set + '-to' }, el('option', { value: 'all', text: 'all scales' }));
  api('GET', '/api/scales').then(r => {
    if (r.status === 200) for (const s of r.data) choice.append(el('option', { value: s.index, text: s.target }));
  });
  const verify = el('input', { type: 'checkbox', id: set + '-verify', checked: canCompare });
  const chosen = () => choice.value === 'all' ? 'all' : [Number(choice.value)];
  const manager = canDo('manager');
  return el('div', { class: 'toolbar' },
    el('label', { for: set + '-to' }, 'Send to', choice),
    canCompare ? el('label', { class: 'inline', for: set + '-verify' }, verify, 'read back and verify') : null,
    el('button', { type: 'button', id: set + '-push', disabled: !manager,
                   onclick: () => panel.start('push', set, chosen(), verify.checked) }, 'Push'),
    canCompare ? el('button', { type: 'button', class: 'secondary', id: set + '-compare', disabled: !manager,
                                onclick: () => panel.start('compare', set, chosen(), true) }, 'Pull and compare') : null);
}
