// The store console's pages, by the name in the address (#/items): [link text, page, role]; the
// scales first.
'use strict';
const BRAND = 'store console';
const PAGES = {
  scales: ['Scales', scalesPage], items: ['Items', itemsPage], hotkeys: ['Hotkeys', hotkeysPage], messages: ['Messages', messagesPage],
  nutrition: ['Nutrition', nutritionPage], 'item-nutrition': ['Item nutrition', itemNutritionPage], sales: ['Sales', salesPage],
  audit: ['Audit', auditPage, 'manager'], engineer: ['Engineer', engineerPage, 'engineer'],
};
const LIVE = true;  // the scales and jobs come as server-sent events
