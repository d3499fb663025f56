// The page around the machine: the program's text in and out (examples, files,
// the editor, links), the controls, and the hooks the web host calls (Module.page).
// The machine itself, what its keys mean, its pacing and the status line are the
// host's (hosts/web/page.cpp).
// All of it is kept out of the global scope but Module, which the host's script reads.
var Module = (() => {
'use strict';

const $ = (id) => document.getElementById(id);
const examples = window.VELDRIFT_EXAMPLES || {};
const nrungs = 23;
// The first look: 2,000 steps a second, at which the ant's chaos and then its highway
// can be watched; "No limit" beside the slider is one click away.
const firstrung = 10;
let limitedrung = firstrung;  // what "No limit" goes back to

let name = 'langton.tm';
// The program's bytes as they came from a file or a link, handed to the loader as
// they are (a byte-order mark, UTF-16, bytes that are not UTF-8 are the loader's to
// judge, as veldrift-render judges them); null once the editor's text was edited.
let source = null;
let ctx = null;
let restart = 0;   // the pending restart after an edit
let pendingedit = false;
let ready = false;
// The rule the program was made from (the rule field, Random's seed), while the
// editor still holds what it made: the link carries them.
let made = null;
// What was painted and placed by hand, each at its step: [step, command words], in
// the order made. The run carries them from their steps on; so does the link.
let edits = [];
let scrubbing = false;  // the timeline's knob is held: the run does not move it meanwhile

// The hooks the host calls.
const hooks = {
  frame(rgba) {
    ctx.putImageData(new ImageData(new Uint8ClampedArray(rgba), 320, 200), 0, 0);
  },
  status(text) {
    $('status').textContent = text;
    // The machine's heading and state, where they can be set, unless being typed.
    if (document.activeElement !== $('heading')) $('heading').value = Module._vd_machine(2) & 3;
    if (document.activeElement !== $('mstate')) $('mstate').value = Module._vd_machine(3);
    const t = $('timeline');
    t.max = Module._vd_reached();
    if (!scrubbing) t.value = Module._vd_steps();
  },
  note(text) { note(text); },
  mark(x, y) {
    const m = $('mark');
    m.hidden = x < 0;
    if (x >= 0) {
      m.style.left = (x * 100 / 320) + '%';
      m.style.top = (y * 100 / 200) + '%';
    }
  },
  speed(rung) {
    if ($('speed').value !== String(rung)) $('speed').value = rung;
    showspeed(rung);
  },
  ended(text) {
    $('banner').textContent = text;
    $('banner').hidden = text === '';
    $('ended').hidden = false;
    $('again').focus({ preventScroll: true });
  },
};

function mods(e) {
  return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
    (e.getModifierState && e.getModifierState('CapsLock') ? 8 : 0) |
    (e.getModifierState && e.getModifierState('NumLock') ? 16 : 0);
}

// The program as bytes: those that came, or the editor's text as UTF-8.
function programbytes() {
  return source || new TextEncoder().encode($('text').value);
}

// Shows a program as the editor's text, every byte accounted for: a byte-order mark
// stays in sight, bytes that are not UTF-8 show as replacement characters. A text
// of megabytes would hold the page up for seconds at every edit and take gigabytes
// to lay out: beyond maxedit the editor shows its start, read-only, and the program
// runs whole.
const maxedit = 1 << 20;

function showprogram(bytes) {
  source = bytes;
  const t = $('text');
  const dec = new TextDecoder('utf-8', { ignoreBOM: true });
  t.readOnly = bytes.length > maxedit;
  t.value = t.readOnly ? dec.decode(bytes.subarray(0, 65536)) + '\n\u2026 and more: ' +
    bytes.length.toLocaleString('en-US') + ' bytes in all, too many to edit here; they run whole.\n'
    : dec.decode(bytes);
}

function showtext(text) {
  source = null;
  $('text').readOnly = false;
  $('text').value = text;
}

// Runs the program from its start.
function run(focus) {
  clearTimeout(restart);
  pendingedit = false;
  edits = [];
  // The menu names the example that runs, as it stands; a dash for any other program.
  $('current').textContent = source === null && examples[name] === $('text').value ? name : '\u2014';
  $('examples').value = '';
  if (!ready) return;
  $('ended').hidden = true;
  const bytes = programbytes();
  const p = Module._malloc(bytes.length + 1);
  if (!p) {
    refuse(name + ': ' + bytes.length.toLocaleString('en-US') +
      ' bytes: too large a program for this page (the memory it can have is full)');
    return;
  }
  Module.HEAPU8.set(bytes, p);
  const status = Module.ccall('vd_load', 'number', ['number', 'number', 'string', 'number'],
    [p, bytes.length, name, $('startpaused').checked ? 1 : 0]);
  Module._free(p);
  showerror(status);
  if (focus) $('screenbox').focus({ preventScroll: true });
}

// The page could not hand the program to the loader: the old one ends, and the page
// says why, under the new name.
function refuse(why) {
  if (ready) Module.ccall('vd_unload', null, ['string'], [name]);
  $('ended').hidden = true;
  $('backdrop').textContent = '';
  $('error').textContent = why;
  $('error').hidden = false;
  $('status').textContent = name + ' - not loaded';
}

// A word about a control (Run to, Copy link); '' takes it away.
function note(text) {
  $('note').textContent = text;
  $('note').hidden = text === '';
}

function showerror(status) {
  const box = $('error');
  const back = $('backdrop');
  if (status === 0) {
    box.hidden = true;
    back.textContent = '';
    return;
  }
  const line = (n) => Module.ccall('vd_error', 'string', ['number'], [n]);
  const where = [Module._vd_errorplace(0), Module._vd_errorplace(1)];
  box.textContent = line(1) + line(2) + line(3);
  box.hidden = false;
  $('status').textContent = name + ' - not loaded';
  if ($('text').readOnly) back.textContent = '';  // the editor shows only a start
  else markword(where[0], where[1]);
}

// Marks, behind the editor's text, the word at 1-based line and column (in bytes,
// as the loader counts them).
function markword(line, column) {
  const text = $('text').value;
  const lines = text.split('\n');
  const back = $('backdrop');
  back.textContent = '';
  if (line < 1 || line > lines.length) return;
  const bytes = new TextEncoder().encode(lines[line - 1]);
  const dec = new TextDecoder();
  const at = dec.decode(bytes.subarray(0, Math.max(0, column - 1))).length;
  const rest = lines[line - 1].slice(at);
  const word = (rest.match(/^\S+/) || [''])[0] || ' ';
  const before = lines.slice(0, line - 1).join('\n') + (line > 1 ? '\n' : '') + lines[line - 1].slice(0, at);
  const m = document.createElement('mark');
  m.textContent = word;
  m.dataset.line = line;
  m.dataset.column = column;
  back.append(before, m, text.slice(before.length + word.length));
  back.scrollTop = $('text').scrollTop;
  back.scrollLeft = $('text').scrollLeft;
}

function speedtext(rung) {
  const v = Module._vd_rungspeed(rung);
  return v === 0 ? 'no limit' : v.toLocaleString('en-US') + ' steps/s';
}

function showspeed(rung) {
  $('speedtext').textContent = speedtext(rung);
  if (rung < nrungs - 1) limitedrung = rung;
  $('nolimit').setAttribute('aria-pressed', String(rung === nrungs - 1));
}

function setspeed(rung) {
  $('speed').value = rung;
  showspeed(rung);
  Module._vd_speed(rung);
}

// The link: the program's bytes, deflated and in URL-safe base64, with the speed.
// Chromium opens no address longer than 2 MiB and Firefox none longer than 1 MiB
// (its network.standard-url.max-length): a longer link is refused, not made.
const maxlink = 1 << 20;

async function deflate(bytes, how) {
  const s = new Blob([bytes]).stream().pipeThrough(how);
  return new Uint8Array(await new Response(s).arrayBuffer());
}

function b64url(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function unb64url(s) {
  const bin = atob(s.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(bin, (c) => c.charCodeAt(0));
}

async function makelink() {
  const packed = await deflate(programbytes(), new CompressionStream('deflate-raw'));
  const q = new URLSearchParams({ name, speed: $('speed').value });
  if ($('startpaused').checked) q.set('paused', '1');
  if (edits.length) q.set('edits', edits.map(([n, w]) => n + ':' + w.join(',')).join(';'));
  if (made) {
    q.set('rule', made.rule);
    if (made.seed !== undefined) q.set('seed', made.seed);
  }
  return location.href.replace(/#.*$/, '') + '#' + q + '&p=' + b64url(packed);
}

async function fromlink() {
  const q = new URLSearchParams(location.hash.slice(1));
  if (!q.has('p')) return false;
  name = q.get('name') || 'link.tm';
  let bytes;
  try {
    bytes = await deflate(unb64url(q.get('p')), new DecompressionStream('deflate-raw'));
  } catch (e) {
    refuse('This link holds no program it can read.');
    return true;
  }
  showprogram(bytes);
  made = null;
  $('rule').value = q.get('rule') || '';
  if (q.has('rule')) made = { rule: q.get('rule') };
  if (q.has('seed')) {
    $('seed').value = q.get('seed');
    $('seed').dataset.used = q.get('seed');
    if (made) made.seed = q.get('seed');
  }
  $('startpaused').checked = q.get('paused') === '1';
  const rung = parseInt(q.get('speed'), 10);
  setspeed(rung >= 0 && rung < nrungs ? rung : firstrung);
  run(true);
  if (q.has('edits') && Module._vd_steps() === 0) replay(readedits(q.get('edits')));
  return true;
}

// The menu shows the example last chosen but never holds it selected, so that
// choosing it again restarts it.
function loadexample(file) {
  name = file;
  made = null;
  showtext(examples[file]);
  run(true);
}

// The rule field: the rule as a program on the blank screen, in the editor, run; or
// the parser's message with a caret under the place.
function userule(seed) {
  const text = $('rule').value.trim();
  $('rule').value = text;
  const why = Module.ccall('vd_rule', 'string', ['string'], [text]);
  const box = $('ruleerror');
  if (why !== '') {
    // The parser counts bytes of UTF-8; the field, characters.
    const at = new TextDecoder().decode(new TextEncoder().encode(text).subarray(0, Module._vd_ruleat())).length;
    box.textContent = why + '\n' + text + '\n' + ' '.repeat(at) + '^';
    box.hidden = false;
    $('rule').focus();
    $('rule').setSelectionRange(at, Math.min(at + 1, text.length));
    return false;
  }
  box.hidden = true;
  name = 'rule.tm';
  showtext(Module.ccall('vd_ruleprogram', 'string', [], []));
  made = seed === undefined ? { rule: text } : { rule: text, seed: String(seed) };
  run(true);
  return true;
}

// Random: the same seed and sizes make the same rule. An ant's letters are L or R;
// a turmite's every entry writes any of its colours, turns any of the four ways
// and enters any of its states.
function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function clampfield(id, lo, hi) {
  const v = Math.min(hi, Math.max(lo, parseInt($(id).value, 10) || lo));
  $(id).value = v;
  return v;
}

function randomrule(kind, seed) {
  const r = mulberry32(seed);
  const pick = (n) => Math.floor(r() * n);
  if (kind === 'ant') {
    const n = clampfield('randn', 2, 64);
    let t = '';
    for (let i = 0; i < n; i++) t += 'LR'[pick(2)];
    return t;
  }
  const states = clampfield('rands', 1, 16), colours = clampfield('randc', 2, 16);
  const rows = [];
  for (let st = 0; st < states; st++) {
    const row = [];
    for (let c = 0; c < colours; c++) row.push('{' + pick(colours) + ',' + [1, 2, 4, 8][pick(4)] + ',' + pick(states) + '}');
    rows.push('{' + row.join(',') + '}');
  }
  return '{' + rows.join(',') + '}';
}

function randomize() {
  const kind = $('randkind').value;
  let seed = parseInt($('seed').value, 10);
  if (!(seed >= 0 && seed <= 4294967295) || $('seed').dataset.used === $('seed').value) {
    seed = crypto.getRandomValues(new Uint32Array(1))[0];
  }
  $('seed').value = seed;
  $('seed').dataset.used = String(seed);
  $('rule').value = randomrule(kind, seed);
  userule(seed);
}

function loadfile(f) {
  name = f.name;
  made = null;
  f.arrayBuffer().then((b) => {
    showprogram(new Uint8Array(b));
    run(true);
  }, (e) => refuse(name + ': the browser did not read the file (' + e.message + ')'));
}

function save(blob, file) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = file;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function basename() {
  return name.replace(/\.[^.]*$/, '') + '-' + Module._vd_steps();
}

// The picture as it is, each pixel a k x k square (never smoothed).
function download() {
  const k = parseInt($('pngscale').value, 10) || 1;
  let c = $('screen');
  if (k > 1) {
    c = document.createElement('canvas');
    c.width = 320 * k;
    c.height = 200 * k;
    const g = c.getContext('2d');
    g.imageSmoothingEnabled = false;
    g.drawImage($('screen'), 0, 0, c.width, c.height);
  }
  c.toBlob((blob) => save(blob, basename() + (k > 1 ? '-x' + k : '') + '.png'), 'image/png');
}

// The moment as a program file that veldrift carries on from.
function saveprogram() {
  if (!ready) return;
  const text = Module.ccall('vd_saveprogram', 'string', [], []);
  save(new Blob([text], { type: 'text/plain' }), basename() + '.tm');
}

async function start() {
  setspeed(parseInt($('speed').value, 10));
  if (!(await fromlink())) loadexample(examples[name] !== undefined ? name : Object.keys(examples)[0]);
}

function wire() {
  ctx = $('screen').getContext('2d');
  const sel = $('examples');
  for (const file of Object.keys(examples)) sel.add(new Option(file, file));
  sel.addEventListener('change', () => loadexample(sel.value));
  $('file').addEventListener('change', (e) => { if (e.target.files[0]) loadfile(e.target.files[0]); });
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer.files[0]) loadfile(e.dataTransfer.files[0]);
  });
  $('text').addEventListener('input', () => { source = null; made = null; pendingedit = true; clearTimeout(restart); restart = setTimeout(() => run(false), 600); });
  $('text').addEventListener('scroll', () => {
    $('backdrop').scrollTop = $('text').scrollTop;
    $('backdrop').scrollLeft = $('text').scrollLeft;
  });
  $('screenbox').addEventListener('keydown', (e) => {
    if (e.metaKey) return;
    e.preventDefault();
    Module.ccall('vd_key', null, ['string', 'string', 'number'], [e.code, e.key, mods(e)]);
  });
  $('speed').addEventListener('input', () => setspeed(parseInt($('speed').value, 10)));
  $('nolimit').addEventListener('click', () => {
    setspeed(parseInt($('speed').value, 10) === nrungs - 1 ? limitedrung : nrungs - 1);
    $('screenbox').focus({ preventScroll: true });
  });
  $('rule').addEventListener('keydown', (e) => { if (e.key === 'Enter') userule(); });
  $('ruleuse').addEventListener('click', () => userule());
  $('random').addEventListener('click', randomize);
  const kindclass = () => { $('rulebox').className = $('randkind').value; };
  $('randkind').addEventListener('change', kindclass);
  kindclass();
  $('timeline').addEventListener('input', () => Module._vd_goto(parseFloat($('timeline').value)));
  $('timeline').addEventListener('pointerdown', () => { scrubbing = true; });
  for (const ev of ['pointerup', 'pointercancel']) $('timeline').addEventListener(ev, () => { scrubbing = false; });
  // The buttons hand the keyboard back to the picture.
  const tap = (f) => () => { f(); $('screenbox').focus({ preventScroll: true }); };
  $('step').addEventListener('click', tap(() => Module._vd_step()));
  $('back').addEventListener('click', tap(() => Module._vd_back()));
  // Reset keeps what was painted; a run that ended, or an edit not yet run, loads afresh.
  $('reset').addEventListener('click', () => {
    if (!ready) return;
    if (pendingedit) run(true);
    else if (!$('ended').hidden) {
      const kept = edits;
      run(true);
      replay(kept);
    } else {
      Module._vd_reset($('startpaused').checked ? 1 : 0);
      $('screenbox').focus({ preventScroll: true });
    }
  });
  // The note is cleared first: the run there may leave one of its own (a cycle).
  $('runtogo').addEventListener('click', tap(() => {
    note('');
    const why = Module.ccall('vd_runto', 'string', ['string'], [$('runto').value]);
    if (why !== '') note(why);
  }));
  $('again').addEventListener('click', () => run(true));
  $('download').addEventListener('click', download);
  $('saveprogram').addEventListener('click', saveprogram);
  $('copylink').addEventListener('click', async () => {
    const link = await makelink();
    const box = $('link');
    if (link.length > maxlink) {
      box.hidden = true;
      note('No link: this program makes one of ' + link.length.toLocaleString('en-US') +
        ' characters, and browsers open none longer than ' + maxlink.toLocaleString('en-US') + '.');
      return;
    }
    note('');
    box.value = link;
    box.hidden = false;
    history.replaceState(null, '', link);
    try { await navigator.clipboard.writeText(link); } catch (e) { box.select(); }
  });
  window.addEventListener('hashchange', () => fromlink());
}

// Painting and placing: while paused, on the machine's own screen; the host makes
// each change the run from this step on.
let tool = 'view';
let colour = 1;
let zoom = { z: 1, x: 0, y: 0 };
let drag = null;

function edit(words) {
  const n = Module._vd_steps();
  const v = words.slice(1).map((w) => parseInt(w, 10));
  const ok = words[0] === 'place' ? Module._vd_place(v[0], v[1], v[2], v[3])
    : words[0] === 'pixel' ? Module._vd_paint(v[0], v[1], v[0], v[1], v[2])
      : Module._vd_paint(v[0], v[1], v[2], v[3], v[4]);
  if (!ok) return false;
  // What was made after this step is another run's now.
  edits = edits.filter(([at]) => at <= n);
  edits.push([n, words.map(String)]);
  return true;
}

function readedits(list) {
  const got = [];
  for (const item of list.split(';')) {
    const m = /^(\d+):((?:pixel|block|place)(?:,-?\d+)+)$/.exec(item);
    if (m) got.push([parseInt(m[1], 10), m[2].split(',')]);
  }
  return got;
}

// Changes made again at their steps (a link's, or those of a run that ended), then
// the run from its start.
function replay(list) {
  const made = list.slice().sort((a, b) => a[0] - b[0]);  // a stable sort keeps their order
  for (const [n, words] of made) {
    if (!Module._vd_seeknow(n)) break;  // paused there, as painting needs
    edit(words);
  }
  if (edits.length) Module._vd_reset($('startpaused').checked ? 1 : 0);
}

function pixelat(e) {
  const r = $('screen').getBoundingClientRect();
  return [Math.min(319, Math.max(0, Math.floor((e.clientX - r.left) * 320 / r.width))),
    Math.min(199, Math.max(0, Math.floor((e.clientY - r.top) * 200 / r.height)))];
}

function machinevalues() {
  return [0, 1, 2, 3].map((i) => Module._vd_machine(i));
}

function place(x, y) {
  const [, , dir, state] = machinevalues();
  edit(['place', x, y, dir, state]);
}

function setzoom(z, px, py) {
  const box = $('screenbox').getBoundingClientRect();
  z = Math.min(64, Math.max(1, z));
  // The point under px, py stays where it is.
  if (px === undefined) { px = box.width / 2; py = box.height / 2; }
  let x = px - (px - zoom.x) * z / zoom.z, y = py - (py - zoom.y) * z / zoom.z;
  zoom = { z, x, y };
  pan(0, 0);
}

function pan(dx, dy) {
  const box = $('screenbox').getBoundingClientRect();
  zoom.x = Math.min(0, Math.max(box.width * (1 - zoom.z), zoom.x + dx));
  zoom.y = Math.min(0, Math.max(box.height * (1 - zoom.z), zoom.y + dy));
  $('zoom').style.transform = zoom.z === 1 ? '' : `translate(${zoom.x}px, ${zoom.y}px) scale(${zoom.z})`;
}

function showrect(a, b) {
  const r = $('rect');
  r.hidden = !a;
  if (!a) return;
  const [x1, x2] = [Math.min(a[0], b[0]), Math.max(a[0], b[0])], [y1, y2] = [Math.min(a[1], b[1]), Math.max(a[1], b[1])];
  Object.assign(r.style, { left: x1 * 100 / 320 + '%', top: y1 * 100 / 200 + '%',
    width: (x2 - x1 + 1) * 100 / 320 + '%', height: (y2 - y1 + 1) * 100 / 200 + '%' });
}

function pickcolour(c) {
  colour = c;
  $('colour').textContent = c;
  const rgb = palette[c];
  $('swatch').style.background = `rgb(${rgb[0]}, ${rgb[1]}, ${rgb[2]})`;
  for (const b of $('palette').children) b.setAttribute('aria-selected', String(b.value === String(c)));
}

let palette = [];

function wirepaint() {
  const p = Module._vd_palette();
  palette = [];
  for (let c = 0; c < 256; c++) palette.push(Module.HEAPU8.subarray(p + 3 * c, p + 3 * c + 3).slice());
  for (let c = 0; c < 256; c++) {
    const b = document.createElement('button');
    b.type = 'button';
    b.value = c;
    b.title = 'colour ' + c;
    b.style.background = `rgb(${palette[c][0]}, ${palette[c][1]}, ${palette[c][2]})`;
    b.addEventListener('click', () => pickcolour(c));
    $('palette').append(b);
  }
  pickcolour(1);
}

function wiretools() {
  const box = $('screenbox');
  const settool = () => {
    tool = $('tool').value;
    box.className = tool === 'view' ? 'view' : 'paint';
  };
  $('tool').addEventListener('change', settool);
  settool();
  const paused = () => {
    if (Module._vd_painting()) return true;
    note('Pause the run (p) to paint or place.');
    return false;
  };
  box.addEventListener('pointerdown', (e) => {
    box.focus({ preventScroll: true });
    if (!ready || !$('zoom').contains(e.target)) return;  // the end's overlay has a button
    const at = pixelat(e);
    if (tool === 'view' || e.button === 1) {
      drag = { kind: 'pan', x: e.clientX, y: e.clientY };
    } else if (e.button === 0 && paused()) {
      drag = { kind: tool, from: at, last: at };
      if (tool === 'pixel') edit(['pixel', at[0], at[1], colour]);
      else if (tool === 'machine') place(at[0], at[1]);
      else showrect(at, at);
    } else return;
    box.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  box.addEventListener('pointermove', (e) => {
    if (!drag) return;
    if (drag.kind === 'pan') {
      pan(e.clientX - drag.x, e.clientY - drag.y);
      drag.x = e.clientX;
      drag.y = e.clientY;
      return;
    }
    const at = pixelat(e);
    if (drag.kind === 'pixel') {
      // Every pixel between two samples of the pointer, so that a fast stroke has no gaps.
      const [x0, y0] = drag.last;
      const n = Math.max(Math.abs(at[0] - x0), Math.abs(at[1] - y0));
      for (let i = 1; i <= n; i++) {
        edit(['pixel', Math.round(x0 + (at[0] - x0) * i / n), Math.round(y0 + (at[1] - y0) * i / n), colour]);
      }
    } else if (drag.kind === 'block') {
      showrect(drag.from, at);
    } else if (drag.kind === 'machine') {
      if (at[0] !== drag.last[0] || at[1] !== drag.last[1]) place(at[0], at[1]);
    }
    drag.last = at;
  });
  const up = (e) => {
    if (!drag) return;
    if (drag.kind === 'block') {
      const at = pixelat(e);
      edit(['block', drag.from[0], drag.from[1], at[0], at[1], colour]);
      showrect(null);
    }
    drag = null;
  };
  box.addEventListener('pointerup', up);
  box.addEventListener('pointercancel', () => { drag = null; showrect(null); });
  box.addEventListener('wheel', (e) => {
    e.preventDefault();
    const r = box.getBoundingClientRect();
    setzoom(zoom.z * (e.deltaY < 0 ? 2 : 0.5), e.clientX - r.left, e.clientY - r.top);
  }, { passive: false });
  $('zoomin').addEventListener('click', () => setzoom(zoom.z * 2));
  $('zoomout').addEventListener('click', () => setzoom(zoom.z / 2));
  $('whole').addEventListener('click', () => setzoom(1));
  const setmachine = () => {
    if (!ready) return;
    const [x, y] = machinevalues();
    if (!edit(['place', x, y, parseInt($('heading').value, 10), clampfield('mstate', 0, 63)])) {
      note('Pause the run (p) to paint or place.');
    }
  };
  $('heading').addEventListener('change', setmachine);
  $('mstate').addEventListener('change', setmachine);
}

wire();
wiretools();
return {
  page: hooks,
  onRuntimeInitialized() { ready = true; wirepaint(); start(); },
  // The module stopped for good (out of memory, say): the page says so, rather than
  // leave what it showed standing.
  onAbort(what) {
    ready = false;
    $('status').textContent = name + ' - the page stopped: ' + what + '; reload the page';
  },
};
})();
