// Logging in and the pages by the address's #/NAME.
'use strict';
const PAGES = { scales: scalesPage, items: itemsPage, hotkeys: hotkeysPage, messages: messagesPage, nutrition: nutritionPage,
                'item-nutrition': itemNutritionPage,
                sales: salesPage, audit: auditPage, engineer: engineerPage };
let leavePage = null;

function showLogin() {
  K.user = K.csrf = null;
  if (K.events) { K.events.close(); K.events = null; }
  document.getElementById('nav').hidden = true;
  document.getElementById('logout').hidden = true;
  document.getElementById('who').textContent = '';
  document.getElementById('page').replaceChildren();
  document.getElementById('login').hidden = false;
  document.getElementById('login-user').focus();
}

function loggedIn(session) {
  Object.assign(K, { user: session.user, role: session.role, csrf: session.csrf });
  document.getElementById('login').hidden = true;
  document.getElementById('nav').hidden = false;
  document.getElementById('logout').hidden = false;
  document.getElementById('who').textContent = `${session.user} (${session.role})`;
  for (const a of document.querySelectorAll('nav a[data-role]')) a.hidden = !canDo(a.dataset.role);
  startEvents();
  route();
}

function route() {
  if (!K.user) return;
  const name = (location.hash.match(/^#\/([a-z-]+)/) || [])[1] || 'scales';
  const page = PAGES[name] || scalesPage;
  if (leavePage) leavePage();
  K.listeners = {};  // every listener belongs to the page that is left
  for (const a of document.querySelectorAll('nav a')) {
    if (a.getAttribute('href') === '#/' + name) a.setAttribute('aria-current', 'page'); else a.removeAttribute('aria-current');
  }
  leavePage = page();
  document.getElementById('main').focus({ preventScroll: true });
}

document.getElementById('login-form').addEventListener('submit', async e => {
  e.preventDefault();
  const error = document.getElementById('login-error');
  error.textContent = '';
  const r = await api('POST', '/api/login', { user: document.getElementById('login-user').value,
                                              password: document.getElementById('login-password').value });
  document.getElementById('login-password').value = '';
  if (r.status === 200) loggedIn(r.data); else error.textContent = r.data.error || 'not logged in';
});
document.getElementById('logout').addEventListener('click', async () => { await api('POST', '/api/logout'); showLogin(); });
window.addEventListener('hashchange', route);
api('GET', '/api/session').then(r => { if (r.status === 200) loggedIn(r.data); else showLogin(); });
