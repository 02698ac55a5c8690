// What every page shares: the JSON API with the CSRF token, elements built from text only
// (nothing from the server is ever parsed as HTML), and the server-sent events.
'use strict';
const K = { user: null, role: null, csrf: null, events: null, listeners: {} };
const ROLES = ['viewer', 'manager', 'engineer'];
const PRODUCT = document.title;  // 'kalto store console', as the page names itself

function canDo(role) { return ROLES.indexOf(K.role) >= ROLES.indexOf(role); }

// el('button', {type: 'button', onclick: f}, 'text', child...): texts become text nodes.
function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v === null || v === undefined || v === false) continue;
    if (k.startsWith('on')) node.addEventListener(k.slice(2), v);
    else if (k === 'text') node.textContent = v;
    else if (k === 'dataset') Object.assign(node.dataset, v);
    else if (k === 'style') node.style.cssText = v;  // CSSOM: allowed where style attributes are not
    else node.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children.flat()) {
    if (c === null || c === undefined || c === false) continue;
    node.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return node;
}

// Answers {status, data}; a change carries the CSRF token. A lost session shows the login.
async function api(method, path, body, raw) {
  const headers = {};
  if (method !== 'GET') headers['X-CSRF-Token'] = K.csrf || '';
  let payload;
  if (raw !== undefined) { payload = raw; headers['Content-Type'] = 'application/octet-stream'; }
  else if (body !== undefined) { payload = JSON.stringify(body); headers['Content-Type'] = 'application/json'; }
  const response = await fetch(path, { method, headers, body: payload, credentials: 'same-origin' });
  let data = null;
  try { data = await response.json(); } catch (e) { data = { error: response.statusText }; }
  if (response.status === 401 && path !== '/api/login') showLogin();
  return { status: response.status, data };
}

function on(event, handler) { (K.listeners[event] = K.listeners[event] || []).push(handler); }
function off(event, handler) { K.listeners[event] = (K.listeners[event] || []).filter(h => h !== handler); }

function startEvents() {
  if (K.events) K.events.close();
  K.events = new EventSource('/api/events');
  for (const name of ['scales', 'job']) {
    K.events.addEventListener(name, e => {
      const data = JSON.parse(e.data);
      for (const h of K.listeners[name] || []) h(data);
    });
  }
}

function badge(state) { return el('span', { class: 'badge ' + String(state).replace(/\s+/g, '-'), text: state }); }

function problemList(outcome) {
  if (!outcome) return null;
  const lines = (outcome.problems || []).concat(outcome.error ? [outcome.error] : []);
  if (!lines.length) return null;
  return el('ul', { class: 'problems', role: 'alert' }, lines.map(l => el('li', { text: l })));
}

// A file input and its button; `send(file)` gets the chosen file.
function fileButton(label, id, send) {
  const input = el('input', { type: 'file', id, accept: '.csv,.json,.jsonl', class: 'visually-file' });
  input.addEventListener('change', () => { if (input.files[0]) send(input.files[0]); input.value = ''; });
  return el('label', {}, label, input);
}

function setPage(title, ...content) {
  const page = document.getElementById('page');
  page.replaceChildren(el('h1', { text: title }), ...content);
  document.title = title + ' · ' + PRODUCT;
}
