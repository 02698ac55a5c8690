// The sales page: pull from the scales (and close them, once each file is written), then the
// sales of a date range as charts (per hour, per department, the top items, per scale) drawn
// by Chart.js, and the CSV and spreadsheet CSV exports.
'use strict';
function salesPage() {
  const panel = jobPanel();
  const from = el('input', { type: 'date', id: 'sales-from' });
  const to = el('input', { type: 'date', id: 'sales-to' });
  const close = el('input', { type: 'checkbox', id: 'sales-close' });
  const choice = el('select', { id: 'sales-scales' }, el('option', { value: 'all', text: 'all scales' }));
  api('GET', '/api/scales').then(r => { if (r.status === 200) for (const s of r.data) choice.append(el('option', { value: s.index, text: s.target })); });
  const summary = el('p', { id: 'sales-summary', class: 'muted', 'aria-live': 'polite' });
  const charts = el('div', { class: 'charts' });
  const tableBody = el('tbody', {});
  const exportLink = (form, text) => el('a', { id: 'sales-export-' + form, class: 'button-link', href: '#',
    onclick: e => { e.currentTarget.href = `/api/sales/export?form=${form}&from=${from.value}&to=${to.value}`; } }, text);
  let drawn = [];

  const money = v => (Math.round(v * 100) / 100).toFixed(2);
  const chart = (id, title, labels, values, horizontal) => {
    const canvas = el('canvas', { id, role: 'img', 'aria-label': `${title}: ` + labels.map((l, i) => `${l} ${money(values[i])}`).join(', ') });
    charts.append(el('figure', { class: 'card' }, el('figcaption', { text: title }), canvas));
    drawn.push(new Chart(canvas, {
      type: 'bar',
      data: { labels, datasets: [{ label: 'Sales', data: values, backgroundColor: '#1f5fbf' }] },
      options: { animation: false, responsive: true, maintainAspectRatio: false, indexAxis: horizontal ? 'y' : 'x',
                 plugins: { legend: { display: false } } },
    }));
  };
  const sumBy = (sales, key) => {
    const m = new Map();
    for (const s of sales) m.set(key(s), (m.get(key(s)) || 0) + (+s.TotalPrice || 0));
    return m;
  };
  const show = async () => {
    const [r, items] = await Promise.all([api('GET', `/api/sales?from=${from.value}&to=${to.value}`), api('GET', '/api/sets/items')]);
    for (const c of drawn) c.destroy();
    drawn = [];
    charts.replaceChildren();
    if (r.status !== 200) { summary.textContent = r.data.error; return; }
    const sales = r.data.sales;
    const departments = new Map(items.status === 200 ? items.data.records.map(i => [i.LFCode, i.Deptment || 0]) : []);
    const total = sales.reduce((t, s) => t + (+s.TotalPrice || 0), 0);
    summary.textContent = `${sales.length} sales, ${money(total)} in all`;
    summary.dataset.count = sales.length;
    if (!sales.length) return;
    const hours = sumBy(sales, s => (s.SaleTime || '').slice(11, 13) || '?');
    const hourLabels = [...hours.keys()].sort();
    chart('chart-hours', 'Sales per hour', hourLabels.map(h => h + ':00'), hourLabels.map(h => hours.get(h)));
    const depts = sumBy(sales, s => departments.has(s.LFCode) ? 'dept ' + departments.get(s.LFCode) : 'not in the items');
    chart('chart-departments', 'Sales per department', [...depts.keys()], [...depts.values()]);
    const items_ = [...sumBy(sales, s => `${s.LFCode} ${s.Name}`).entries()].sort((a, b) => b[1] - a[1]).slice(0, 10);
    chart('chart-top', 'Top items', items_.map(e => e[0]), items_.map(e => e[1]), true);
    const scales = sumBy(sales, s => s.Scale);
    chart('chart-scales', 'Sales per scale', [...scales.keys()], [...scales.values()]);
    tableBody.replaceChildren(...sales.slice(-200).reverse().map(s => el('tr', {},
      ['Scale', 'SaleTime', 'LFCode', 'Name', 'Weight', 'Quantity', 'UnitPrice', 'TotalPrice'].map(k => el('td', { text: s[k] === undefined ? '' : s[k] })))));
  };
  on('job', job => { if (job.kind === 'pull' && job.state !== 'running') show(); });
  const manager = canDo('manager');
  setPage('Sales',
    el('div', { class: 'toolbar' },
      el('label', { for: 'sales-scales' }, 'Pull from', choice),
      el('label', { class: 'inline', for: 'sales-close' }, close, 'and close (each scale drops its sales once its file is written)'),
      el('button', { type: 'button', id: 'sales-pull', disabled: !manager, onclick: () => {
        panel.start('pull', 'sales', choice.value === 'all' ? 'all' : [Number(choice.value)], close.checked);
      } }, 'Pull sales')),
    panel.node,
    el('div', { class: 'toolbar' },
      el('label', { for: 'sales-from' }, 'From', from), el('label', { for: 'sales-to' }, 'To', to),
      el('button', { type: 'button', class: 'secondary', id: 'sales-show', onclick: show }, 'Show'),
      exportLink('csv', 'Export CSV'), exportLink('excel', 'Export for a spreadsheet')),
    summary, charts,
    el('h2', { text: 'Latest sales' }),
    el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'sales-table' },
      el('thead', {}, el('tr', {}, ['Scale', 'Time', 'Item', 'Name', 'Weight', 'Qty', 'Price', 'Total'].map(h => el('th', { scope: 'col', text: h })))),
      tableBody)));
  show();
  return () => {};
}
