// The sales charts every sales page draws with Chart.js: per hour, per department, the top ten
// items, and per scale (or store): each a bar chart with its figures in its label as text.
'use strict';
function salesCharts() {
  const node = el('div', { class: 'charts' });
  let drawn = [];
  const money = v => (Math.round(v * 100) / 100).toFixed(2);
  const chart = (id, title, labels, values, horizontal) => {
    const canvas = el('canvas', { id, role: 'img', 'aria-label': `${title}: ` + labels.map((l, i) => `${l} ${money(values[i])}`).join(', ') });
    node.append(el('figure', { class: 'card' }, el('figcaption', { text: title }), canvas));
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
  return {
    node,
    money,
    total: sales => sales.reduce((t, s) => t + (+s.TotalPrice || 0), 0),
    // department(sale): its department's label; groups: [{id, title, key(sale)}] drawn after the top items.
    draw(sales, department, groups) {
      for (const c of drawn) c.destroy();
      drawn = [];
      node.replaceChildren();
      if (!sales.length) return;
      const hours = sumBy(sales, s => (s.SaleTime || '').slice(11, 13) || '?');
      const hourLabels = [...hours.keys()].sort();
      chart('chart-hours', 'Sales per hour', hourLabels.map(h => h + ':00'), hourLabels.map(h => hours.get(h)));
      const depts = sumBy(sales, department);
      chart('chart-departments', 'Sales per department', [...depts.keys()], [...depts.values()]);
      const top = [...sumBy(sales, s => `${s.LFCode} ${s.Name}`).entries()].sort((a, b) => b[1] - a[1]).slice(0, 10);
      chart('chart-top', 'Top items', top.map(e => e[0]), top.map(e => e[1]), true);
      for (const g of groups) {
        const sums = sumBy(sales, g.key);
        chart(g.id, g.title, [...sums.keys()], [...sums.values()]);
      }
    },
  };
}
