// Hotkeys as the scale's keyboard (three pages of 84 keys), label messages and the nutrition
// table: view, edit, import, save (checked by the tool's checks) and push.
'use strict';
async function saveSet(set, records, problems) {
  const r = await api('PUT', '/api/sets/' + set, records);
  problems.replaceChildren(r.status === 200 ? el('p', { class: 'muted', role: 'status', text: 'kept: ' + r.data.what })
                                            : problemList(r.data));
  return r.status === 200;
}

function importInto(set, problems, reload) {
  return fileButton('Import a file', set + '-import', async file => {
    const r = await api('POST', `/api/sets/${set}/import?name=` + encodeURIComponent(file.name), undefined, await file.arrayBuffer());
    problems.replaceChildren(r.status === 200 ? el('p', { class: 'muted', role: 'status', text: `${file.name}: ${r.data.what} kept` })
                                              : problemList(r.data));
    if (r.status === 200) reload();
  });
}

function hotkeysPage() {
  const problems = el('div', {});
  const panel = jobPanel();
  const grids = el('div', {});
  let keys = new Map(), names = new Map();
  const manager = canDo('manager');
  const draw = () => {
    grids.replaceChildren();
    for (let page = 0; page < 3; page++) {
      const grid = el('div', { class: 'keys', role: 'group', 'aria-label': `Key page ${page + 1}` });
      for (let k = page * 84 + 1; k <= page * 84 + 84; k++) {
        const plu = keys.get(k) || 0;
        grid.append(el('button', { type: 'button', class: 'key' + (plu ? ' set' : ''), dataset: { key: k }, disabled: !manager && !plu,
          'aria-label': `Key ${k}: ${plu ? 'item ' + plu + (names.get(plu) ? ' ' + names.get(plu) : '') : 'empty'}`,
          onclick: () => {
            const answer = window.prompt(`Item number on key ${k} (0 or empty: none)`, plu || '');
            if (answer === null) return;
            const n = Number(answer.trim() || 0);
            if (!Number.isInteger(n) || n < 0) { problems.replaceChildren(problemList({ error: `key ${k}: ${answer} is no item number` })); return; }
            if (n) keys.set(k, n); else keys.delete(k);
            draw();
          } }, el('b', { text: k }), plu ? String(plu) : '', plu && names.get(plu) ? el('div', { text: names.get(plu) }) : null));
      }
      grids.append(el('h2', { text: `Page ${page + 1} (keys ${page * 84 + 1} to ${page * 84 + 84})` }), grid);
    }
  };
  const load = async () => {
    const [h, items] = await Promise.all([api('GET', '/api/sets/hotkeys'), api('GET', '/api/sets/items')]);
    if (h.status === 200) keys = new Map(h.data.records.map(r => [r.Key, r.PLU]));
    if (items.status === 200) names = new Map(items.data.records.map(r => [r.LFCode, r.Name]));
    draw();
  };
  const records = () => [...keys.entries()].sort((a, b) => a[0] - b[0]).map(([Key, PLU]) => ({ Key, PLU }));
  setPage('Hotkeys',
    el('div', { class: 'toolbar' }, manager ? importInto('hotkeys', problems, load) : null,
      manager ? el('button', { type: 'button', id: 'hotkeys-save', onclick: () => saveSet('hotkeys', records(), problems) }, 'Save the keys') : null),
    problems, pushControls('hotkeys', panel, true), panel.node, grids);
  load();
  return () => {};
}

// A table of records with a column for each field, every cell an input (messages, nutrients).
function recordEditor(set, title, fields, blank, canCompare) {
  const problems = el('div', {});
  const panel = jobPanel();
  const body = el('tbody', {});
  const manager = canDo('manager');
  let rows = [];
  const value = (field, text) => (field.num && text.trim() !== '' && !isNaN(Number(text)) ? Number(text) : text);
  const draw = () => body.replaceChildren(...rows.map((r, i) => el('tr', {},
    fields.map(f => el('td', {}, el(f.long ? 'textarea' : 'input', {
      'aria-label': `${f.label} of row ${i + 1}`, readonly: !manager, rows: f.long ? 3 : null, cols: f.long ? 40 : null,
      value: f.long ? null : (r[f.key] === undefined ? '' : r[f.key]),
      oninput: e => { r[f.key] = value(f, e.target.value); } }, f.long ? (r[f.key] || '') : null))),
    manager ? el('td', {}, el('button', { type: 'button', class: 'secondary', 'aria-label': `Remove row ${i + 1}`,
                                         onclick: () => { rows.splice(i, 1); draw(); } }, 'Remove')) : null)));
  const load = async () => {
    const r = await api('GET', '/api/sets/' + set);
    if (r.status === 200) rows = r.data.records;
    draw();
  };
  setPage(title,
    el('div', { class: 'toolbar' }, manager ? importInto(set, problems, load) : null,
      manager ? el('button', { type: 'button', class: 'secondary', onclick: () => { rows.push(blank(rows)); draw(); } }, 'Add a row') : null,
      manager ? el('button', { type: 'button', id: set + '-save', onclick: async () => { if (await saveSet(set, rows, problems)) load(); } }, 'Save') : null),
    problems, pushControls(set, panel, canCompare), panel.node,
    el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: set + '-table' },
      el('thead', {}, el('tr', {}, fields.map(f => el('th', { scope: 'col', text: f.label })), manager ? el('th', { text: '' }) : null)), body)));
  load();
  return () => {};
}

function messagesPage() {
  return recordEditor('messages', 'Messages', [{ key: 'Number', label: 'Number', num: true }, { key: 'MsgText', label: 'Text', long: true }],
    rows => ({ Number: rows.reduce((m, r) => Math.max(m, +r.Number || 0), 0) + 1, MsgText: '' }), true);
}

function nutritionPage() {
  return recordEditor('nutrition-table', 'Nutrition table',
    [{ key: 'Name', label: 'Nutrient' }, { key: 'iUnit', label: 'Unit code', num: true }],
    () => ({ Name: '', iUnit: 0 }), false);
}
