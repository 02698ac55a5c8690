// The head office's pages, by the name in the address (#/jobs): [link text, page, role]; the
// stores first.
'use strict';
const BRAND = 'head office';
const PAGES = {
  stores: ['Stores', storesPage], jobs: ['Jobs', jobsPage], drift: ['Drift', driftPage], sales: ['Sales', hqSalesPage],
  audit: ['Audit', hqAuditPage, 'manager'],
};
const LIVE = false;  // the pages read again at an interval or on demand
