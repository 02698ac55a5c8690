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
  const charts = salesCharts();
  const tableBody = el('tbody', {});
  const exportLink = (form, text) => el('a', { id: 'sales-export-' + form, class: 'button-link', href: '#',
    onclick: e => { e.currentTarget.href = `/api/sales/export?form=${form}&from=${from.value}&to=${to.value}`; } }, text);
  const show = async () => {
    const [r, items] = await Promise.all([api('GET', `/api/sales?from=${from.value}&to=${to.value}`), api('GET', '/api/sets/items')]);
    if (r.status !== 200) { summary.textContent = r.data.error; charts.draw([], null, []); return; }
    const sales = r.data.sales;
    const departments = new Map(items.status === 200 ? items.data.records.map(i => [i.LFCode, i.Deptment || 0]) : []);
    summary.textContent = `${sales.length} sales, ${charts.money(charts.total(sales))} in all`;
    summary.dataset.count = sales.length;
    charts.draw(sales, s => departments.has(s.LFCode) ? 'dept ' + departments.get(s.LFCode) : 'not in the items',
                [{ id: 'chart-scales', title: 'Sales per scale', key: s => s.Scale }]);
    if (!sales.length) return;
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
    summary, charts.node,
    el('h2', { text: 'Latest sales' }),
    el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'sales-table' },
      el('thead', {}, el('tr', {}, ['Scale', 'Time', 'Item', 'Name', 'Weight', 'Qty', 'Price', 'Total'].map(h => el('th', { scope: 'col', text: h })))),
      tableBody)));
  show();
  return () => {};
}
