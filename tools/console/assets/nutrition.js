// An item's nutrition values: choose the item, see each nutrient of the kept nutrition table
// with its unit, print flag, percent of the daily value and value; edit and save them (the
// tool's checks of `kalto nutrition push` decide), push them to the scales.
'use strict';
const NUTRIENTS = 12;

function itemNutritionPage() {
  const problems = el('div', { id: 'item-nutrition-problems' });
  const panel = jobPanel();
  const manager = canDo('manager');
  const choice = el('select', { id: 'item-nutrition-item' });
  const title = el('input', { id: 'item-nutrition-title', maxlength: 12, readonly: !manager });
  const body = el('tbody', {});
  const status = el('p', { id: 'item-nutrition-status', class: 'muted', role: 'status' });
  let records = [], table = [], items = [];
  const current = () => records.find(r => r.LFCode === Number(choice.value));
  const unitText = code => ({ 2: 'one decimal', 3: 'one decimal', 4: 'two decimals' })[code] || 'whole numbers';

  const draw = () => {
    const code = Number(choice.value);
    const r = current() || { LFCode: code, GroupTitle: '', isPrint: [], percent: [], value: [] };
    title.value = r.GroupTitle || '';
    const count = table.length || NUTRIENTS;
    body.replaceChildren(...Array.from({ length: count }, (_, k) => {
      const name = (table[k] && table[k].Name) || `nutrient ${k + 1}`;
      const unit = table[k] ? table[k].iUnit || 0 : 0;
      return el('tr', { dataset: { nutrient: k + 1 } },
        el('th', { scope: 'row', text: name }),
        el('td', { class: 'muted', text: `${unit} (${unitText(unit)})` }),
        el('td', {}, el('input', { type: 'checkbox', class: 'n-print', 'aria-label': `Print ${name}`, disabled: !manager,
                                   checked: !!(r.isPrint || [])[k] })),
        el('td', {}, el('input', { class: 'n-percent', inputmode: 'decimal', size: 7, 'aria-label': `Percent of the daily value of ${name}`,
                                   readonly: !manager, value: (r.percent || [])[k] === undefined ? '' : r.percent[k] })),
        el('td', {}, el('input', { class: 'n-value', inputmode: 'decimal', size: 8, 'aria-label': `Value of ${name}`,
                                   readonly: !manager, value: (r.value || [])[k] === undefined ? '' : r.value[k] })));
    }));
    status.textContent = current() ? `item ${code}: values kept` : `item ${code}: no values kept yet`;
  };

  const load = async () => {
    const [n, t, i] = await Promise.all([api('GET', '/api/sets/nutrition'), api('GET', '/api/sets/nutrition-table'), api('GET', '/api/sets/items')]);
    records = n.status === 200 ? n.data.records : [];
    table = t.status === 200 ? t.data.records : [];
    items = i.status === 200 ? i.data.records : [];
    const chosen = choice.value;
    const codes = new Map(items.map(it => [it.LFCode, it.Name]));
    for (const r of records) if (!codes.has(r.LFCode)) codes.set(r.LFCode, '');
    choice.replaceChildren(...[...codes.entries()].sort((a, b) => a[0] - b[0])
      .map(([code, name]) => el('option', { value: code, text: name ? `${code} ${name}` : String(code) })));
    if (chosen && codes.has(Number(chosen))) choice.value = chosen;
    draw();
  };

  // Numbers where a number was typed; the text as typed otherwise, for the checks to name.
  const typed = text => (text.trim() !== '' && !isNaN(Number(text)) ? Number(text) : text.trim() === '' ? 0 : text);
  const save = async () => {
    const rows = [...body.querySelectorAll('tr')];
    const record = { LFCode: Number(choice.value), GroupTitle: title.value,
                     isPrint: rows.map(tr => tr.querySelector('.n-print').checked),
                     percent: rows.map(tr => typed(tr.querySelector('.n-percent').value)),
                     value: rows.map(tr => typed(tr.querySelector('.n-value').value)) };
    const all = records.filter(r => r.LFCode !== record.LFCode).concat([record]).sort((a, b) => a.LFCode - b.LFCode);
    if (await saveSet('nutrition', all, problems)) load();
  };

  choice.addEventListener('change', () => { problems.replaceChildren(); draw(); });
  setPage('Item nutrition',
    el('div', { class: 'toolbar' },
      el('label', { for: 'item-nutrition-item' }, 'Item', choice),
      el('label', { for: 'item-nutrition-title' }, 'Group title', title),
      manager ? el('button', { type: 'button', id: 'item-nutrition-save', onclick: save }, 'Save the values') : null,
      manager ? importInto('nutrition', problems, load) : null),
    status, problems, pushControls('nutrition', panel, false), panel.node,
    el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'item-nutrition-table' },
      el('thead', {}, el('tr', {}, ['Nutrient', 'Unit', 'Print', 'Percent', 'Value'].map(h => el('th', { scope: 'col', text: h })))),
      body)));
  load();
  return () => {};
}
