// The items page: every kept item in a grid that holds only the rows in view (20,480 items
// stay smooth), filtered and sorted in the browser, edited in place; import a file with the
// tool's checks, push to scales with live progress, pull and compare.
'use strict';
const ITEM_COLUMNS = [
  { key: 'LFCode', label: 'Item', num: true },
  { key: 'Name', label: 'Name', edit: 'text' },
  { key: 'UnitPrice', label: 'Price', num: true, edit: 'number' },
  { key: 'Code', label: 'Code', edit: 'text' },
  { key: 'Deptment', label: 'Department', num: true, edit: 'number' },
  { key: 'WeightUnit', label: 'Unit', num: true, edit: 'number' },
  { key: 'Tare', label: 'Tare', num: true, edit: 'number' },
  { key: 'ShlefTime', label: 'Shelf days', num: true, edit: 'number' },
];
const ROW_HEIGHT = 30;

function itemsPage() {
  let all = [], shown = [], sortKey = 'LFCode', sortUp = true;
  const grid = el('div', { class: 'grid', id: 'items-grid', role: 'table', 'aria-label': 'Items',
                           style: `--cols: 90px minmax(180px, 2fr) 90px 110px 100px 60px 80px 90px; height: calc(100vh - 290px); min-height: 240px` });
  const head = el('div', { class: 'grid-head', role: 'row' });
  const body = el('div', { class: 'grid-body', role: 'rowgroup' });
  grid.append(head, body);
  const filter = el('input', { id: 'items-filter', type: 'search', placeholder: 'item, name or code' });
  const timing = el('span', { id: 'items-timing', class: 'muted', 'aria-live': 'polite' });
  const problems = el('div', { id: 'items-problems' });
  const panel = jobPanel();

  const drawHead = () => head.replaceChildren(...ITEM_COLUMNS.map(c => el('div', { role: 'columnheader',
    'aria-sort': c.key === sortKey ? (sortUp ? 'ascending' : 'descending') : 'none' },
    el('button', { type: 'button', dataset: { sort: c.key }, onclick: () => { sortUp = c.key === sortKey ? !sortUp : true; sortKey = c.key; apply(); } },
      c.label + (c.key === sortKey ? (sortUp ? ' ▲' : ' ▼') : '')))));

  // Filter and sort: plain arrays and precomputed keys, measured.
  const apply = () => {
    const t0 = performance.now();
    const q = filter.value.trim().toLowerCase();
    shown = q ? all.filter(r => r._find.includes(q)) : all.slice();
    const col = ITEM_COLUMNS.find(c => c.key === sortKey);
    const dir = sortUp ? 1 : -1;
    if (col.num) shown.sort((a, b) => dir * ((+a[sortKey] || 0) - (+b[sortKey] || 0)));
    else shown.sort((a, b) => { const x = a._low[sortKey], y = b._low[sortKey]; return x < y ? -dir : x > y ? dir : 0; });
    body.style.height = shown.length * ROW_HEIGHT + 'px';
    drawHead();
    drawRows(true);
    const ms = performance.now() - t0;  // filter, sort and the rows in view drawn
    timing.textContent = `${shown.length} of ${all.length} items · filtered and sorted in ${ms.toFixed(1)} ms`;
    timing.dataset.ms = ms.toFixed(2);
  };
  let drawn = '';
  const drawRows = force => {
    const first = Math.max(0, Math.floor(grid.scrollTop / ROW_HEIGHT) - 5);
    const last = Math.min(shown.length, first + Math.ceil(grid.clientHeight / ROW_HEIGHT) + 10);
    if (!force && drawn === first + ':' + last) return;
    if (body.querySelector('input')) return;  // an edit is open
    drawn = first + ':' + last;
    const rows = [];
    for (let i = first; i < last; i++) rows.push(row(shown[i], i));
    body.replaceChildren(...rows);
  };
  grid.addEventListener('scroll', () => drawRows(false), { passive: true });

  const row = (item, i) => el('div', { class: 'grid-row', role: 'row', style: `top: ${i * ROW_HEIGHT}px`, dataset: { lfcode: item.LFCode } },
    ITEM_COLUMNS.map(c => {
      const v = item[c.key];
      const cell = el('div', { role: 'cell', class: c.num ? 'num' : '', text: v === undefined ? '' : v });
      if (c.edit && canDo('manager')) {
        cell.tabIndex = 0;
        cell.setAttribute('aria-label', `${c.label} of item ${item.LFCode}: ${v === undefined ? 'empty' : v}. Enter edits`);
        cell.addEventListener('dblclick', () => edit(cell, item, c));
        cell.addEventListener('keydown', e => { if (e.key === 'Enter' || e.key === 'F2') { e.preventDefault(); edit(cell, item, c); } });
      }
      return cell;
    }));

  const edit = (cell, item, col) => {
    const input = el('input', { type: col.edit === 'number' ? 'text' : 'text', inputmode: col.edit === 'number' ? 'decimal' : 'text',
                                'aria-label': `New ${col.label} of item ${item.LFCode}`, value: item[col.key] === undefined ? '' : item[col.key] });
    cell.replaceChildren(input);
    input.focus();
    input.select();
    let done = false;
    const refocus = () => {
      const again = body.querySelector(`.grid-row[data-lfcode="${item.LFCode}"] > div:nth-child(${ITEM_COLUMNS.indexOf(col) + 1})`);
      if (again) again.focus();
    };
    const close = () => { done = true; cell.replaceChildren(); drawRows(true); };
    input.addEventListener('keydown', async e => {
      if (e.key === 'Escape') { close(); refocus(); }
      if (e.key !== 'Enter') return;
      e.preventDefault();
      const text = input.value;
      const value = col.edit === 'number' && text.trim() !== '' && !isNaN(Number(text)) ? Number(text) : text;
      done = true;
      cell.replaceChildren(document.createTextNode(text));  // the grid redraws only without an open editor
      const r = await api('PATCH', '/api/sets/items', { key: item.LFCode, fields: { [col.key]: value } });
      if (r.status === 200) { problems.replaceChildren(); await load(); }
      else { problems.replaceChildren(problemList(r.data)); drawRows(true); }
      refocus();
    });
    input.addEventListener('blur', () => { if (!done) close(); });
  };

  const load = async () => {
    const r = await api('GET', '/api/sets/items');
    if (r.status !== 200) return;
    all = r.data.records;
    for (const it of all) {
      it._find = `${it.LFCode} ${it.Name || ''} ${it.Code || ''}`.toLowerCase();
      it._low = { Name: (it.Name || '').toLowerCase(), Code: it.Code || '' };
    }
    apply();
  };
  const upload = async file => {
    problems.replaceChildren(el('p', { class: 'muted', text: 'checking ' + file.name + '…' }));
    const r = await api('POST', '/api/sets/items/import?name=' + encodeURIComponent(file.name), undefined, await file.arrayBuffer());
    if (r.status === 200) {
      problems.replaceChildren(el('p', { class: 'muted', role: 'status', id: 'import-ok', text: `${file.name}: ${r.data.what} kept` }),
        ...(r.data.notes || []).map(n => el('p', { class: 'muted', text: n })));
      await load();
    } else {
      problems.replaceChildren(el('p', { class: 'error', text: `${file.name}: nothing was kept or sent` }), problemList(r.data));
    }
  };
  let timer = null;
  filter.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(apply, 60); });

  setPage('Items',
    el('div', { class: 'toolbar' },
      el('label', { for: 'items-filter' }, 'Filter', filter),
      canDo('manager') ? fileButton('Import a file (.csv, .json, .jsonl)', 'items-import', upload) : null,
      timing),
    problems,
    pushControls('items', panel, true),
    panel.node,
    grid,
    el('p', { class: 'muted', text: 'Double-click a cell, or Enter on it, to edit; Enter saves, Escape cancels. Column buttons sort.' }));
  load();
  return () => {};
}
