// The page's frame (the header with the pages' links, the login form), logging in, and the pages
// by the address's #/NAME. PAGES: the server's own pages, {name: [link text, page, role]}, the
// first shown by default; BRAND: the server's name in the header; LIVE: whether it sends events.
'use strict';
let leavePage = null;

function buildFrame() {
  const links = Object.entries(PAGES).map(([name, [text, , role]]) => el('a', { href: '#/' + name, dataset: role ? { role } : null }, text));
  document.body.prepend(
    el('a', { class: 'skip', href: '#main' }, 'Skip to the page'),
    el('header', { class: 'top' },
      el('span', { class: 'brand' }, 'kalto ', el('small', { text: BRAND })),
      el('nav', { id: 'nav', 'aria-label': 'Pages', hidden: true }, links),
      el('span', { class: 'who', id: 'who' }),
      el('button', { type: 'button', id: 'logout', hidden: true }, 'Log out')),
    el('main', { id: 'main', tabindex: '-1' },
      el('section', { id: 'login', class: 'login', hidden: true },
        el('h1', { text: 'Log in' }),
        el('form', { id: 'login-form' },
          el('label', { for: 'login-user' }, 'User'),
          el('input', { id: 'login-user', name: 'user', autocomplete: 'username', required: true }),
          el('label', { for: 'login-password' }, 'Password'),
          el('input', { id: 'login-password', name: 'password', type: 'password', autocomplete: 'current-password', required: true }),
          el('button', { type: 'submit' }, 'Log in'),
          el('p', { id: 'login-error', class: 'error', role: 'alert' }))),
      el('div', { id: 'page' })));
}
buildFrame();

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
  if (LIVE) startEvents();
  route();
}

function route() {
  if (!K.user) return;
  const first = Object.keys(PAGES)[0];
  const name = (location.hash.match(/^#\/([a-z-]+)/) || [])[1] || first;
  const page = (PAGES[name] || PAGES[first])[1];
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
