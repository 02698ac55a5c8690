// Sales across the stores from the head office's database: a date range and a store, the same
// charts as the store console (per hour, per department, the top items) and per store and per
// scale, the latest sales, and the CSV export.
'use strict';
function hqSalesPage() {
  const from = el('input', { type: 'date', id: 'sales-from' });
  const to = el('input', { type: 'date', id: 'sales-to' });
  const store = el('select', { id: 'sales-store' }, el('option', { value: '', text: 'every store' }));
  api('GET', '/api/stores').then(r => { if (r.status === 200) for (const s of r.data) store.append(el('option', { value: s.store, text: s.store })); });
  const summary = el('p', { id: 'sales-summary', class: 'muted', 'aria-live': 'polite' });
  const charts = salesCharts();
  const tableBody = el('tbody', {});
  const query = () => new URLSearchParams({ from: from.value, to: to.value, store: store.value }).toString();
  const exportLink = el('a', { id: 'sales-export-csv', class: 'button-link', href: '#',
    onclick: e => { e.currentTarget.href = '/api/sales/export?form=csv&' + query(); } }, 'Export CSV');
  const show = async () => {
    const r = await api('GET', '/api/sales?' + query());
    if (r.status !== 200) { summary.textContent = r.data.error; charts.draw([], null, []); return; }
    const sales = r.data.sales;
    summary.textContent = `${sales.length} sales, ${charts.money(charts.total(sales))} in all` + (r.data.more ? ' (the first ones only: choose a shorter range or one store)' : '');
    summary.dataset.count = sales.length;
    charts.draw(sales, s => s.Deptment !== undefined ? 'dept ' + s.Deptment : 'not in an items job',
                [{ id: 'chart-stores', title: 'Sales per store', key: s => s.Store },
                 { id: 'chart-scales', title: 'Sales per scale', key: s => `${s.Store} ${s.Scale}` }]);
    tableBody.replaceChildren(...sales.slice(-200).reverse().map(s => el('tr', {},
      ['Store', 'Scale', 'SaleTime', 'LFCode', 'Name', 'Weight', 'Quantity', 'UnitPrice', 'TotalPrice'].map(k => el('td', { text: s[k] === undefined ? '' : s[k] })))));
  };
  setPage('Sales',
    el('div', { class: 'toolbar' },
      el('label', { for: 'sales-from' }, 'From', from), el('label', { for: 'sales-to' }, 'To', to),
      el('label', { for: 'sales-store' }, 'Store', store),
      el('button', { type: 'button', id: 'sales-show', onclick: show }, 'Show'), exportLink),
    summary, charts.node,
    el('h2', { text: 'Latest sales' }),
    el('div', { class: 'scroll-x' }, el('table', { class: 'plain', id: 'sales-table' },
      el('thead', {}, el('tr', {}, ['Store', 'Scale', 'Time', 'Item', 'Name', 'Weight', 'Qty', 'Price', 'Total'].map(h => el('th', { scope: 'col', text: h })))),
      tableBody)));
  show();
  return () => {};
}
