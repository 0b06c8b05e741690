#!/usr/bin/env node
// Checks a parking database after a run: numbering, stays, links and totals of every document,
// and (given the attendants' result) that every page listed exactly the open stays.
//
// Usage: check_db.js --db LOCATION [--user SYSDBA --password X] [--result result.json]
//                    [--inbound 94] [--outbound 95] [--canceled 91] [--zerodoc ""]
// isql-fb runs with the caller's environment (FIREBIRD, FIREBIRD_LOCK). Prints one line per check
// and "PASS" or "FAIL"; the exit code is 0 only on PASS.

'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');

const args = {};
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
if (!args.db) {
  console.error('usage: check_db.js --db LOCATION [--result result.json]');
  process.exit(2);
}
const inbound = Number(args.inbound || 94);
const outbound = String(args.outbound || '95').split(',').map(Number);
const canceled = Number(args.canceled || 91);
const zerodoc = args.zerodoc ? [Number(args.zerodoc)] : [];
const sales = [...outbound, ...zerodoc].join(',');

function isql(sql) {
  const a = ['-q', '-ch', 'UTF8', '-user', args.user || 'SYSDBA'];
  if (args.password) a.push('-password', args.password);
  a.push(args.db);
  return execFileSync('isql-fb', a, { input: 'set heading off;\n' + sql + '\n', encoding: 'utf8', maxBuffer: 1 << 28 });
}

const P = '"pvlhseis"';
const G = '"grammes"';
// Each check counts the rows that break a rule; every count must be 0.
const checks = [
  ['two documents of one type share a number',
    `select count(*) from (select "Parastatiko", "Ariumospar" from ${P} group by 1, 2 having count(*) > 1)`],
  ['a type whose numbers have a gap or do not start at 1',
    `select count(*) from (select "Parastatiko" from ${P} group by 1 having min("Ariumospar") <> 1 or max("Ariumospar") - min("Ariumospar") + 1 <> count(*))`],
  ['a type whose counter is not one past its last number',
    `select count(*) from "eidhpar" e where exists (select 1 from ${P} p where p."Parastatiko" = e."Aa") and e."Ariumos" <> (select max("Ariumospar") + 1 from ${P} p where p."Parastatiko" = e."Aa")`],
  ['a document without exactly one line',
    `select count(*) from ${P} p where (select count(*) from ${G} g where g."Aapar" = p."Aa") <> 1`],
  ['a line or stay record without its document',
    `select (select count(*) from ${G} g where not exists (select 1 from ${P} p where p."Aa" = g."Aapar")) + (select count(*) from "kinhseis" k where not exists (select 1 from ${G} g where g."Aa" = k."Grammh")) from rdb$database`],
  ['a closed stay not closed by a sale of its plate',
    `select count(*) from ${P} e where e."Parastatiko" = ${inbound} and e."Sxetiko" is not null and not exists (select 1 from ${P} s where s."Aa" = e."Sxetiko" and s."Parastatiko" in (${sales}) and s."Pinakida" = e."Pinakida")`],
  ['a sale that closes more than one stay',
    `select count(*) from (select "Sxetiko" from ${P} where "Parastatiko" = ${inbound} and "Sxetiko" is not null group by 1 having count(*) > 1)`],
  ['an entry document with a price',
    `select count(*) from ${P} p join ${G} g on g."Aapar" = p."Aa" where p."Parastatiko" = ${inbound} and (g."Timh" <> 0 or g."Posothta" <> 0 or p."synolo_" <> 0 or p."synolofpa_" <> 0)`],
  ['a sale whose totals differ from its line',
    `select count(*) from ${P} p join ${G} g on g."Aapar" = p."Aa" where p."Parastatiko" in (${sales}) and (abs(p."synolofpa_" - g."Timh" * g."Posothta") > 1e-6 or p."synolonpe_" <> p."synolofpa_" or abs(p."synolo_" - p."synolofpa_" * (1 + g."fpa_" / 100.0)) > 1e-6 or p."synoloposothtas_" <> g."Posothta")`],
  ['a sale without exactly one stay record',
    `select count(*) from ${P} p where p."Parastatiko" in (${sales}) and (select count(*) from "kinhseis" k where k."aapar" = p."Aa") <> 1`],
  ['a sale cancelled other than by one cancellation document',
    `select count(*) from ${P} s where s."Parastatiko" in (${sales}) and s."Sxetiko" is not null and not exists (select 1 from ${P} c where c."Aa" = s."Sxetiko" and c."Parastatiko" = ${canceled})`],
  ['a cancellation document not reversing exactly one sale, with its amounts',
    `select count(*) from ${P} c join ${G} g on g."Aapar" = c."Aa" where c."Parastatiko" = ${canceled} and 1 <> (select count(*) from ${P} s join ${G} sg on sg."Aapar" = s."Aa" where s."Sxetiko" = c."Aa" and s."Parastatiko" in (${sales}) and abs(s."synolofpa_" - c."synolofpa_") < 1e-6 and sg."Timh" = g."Timh" and sg."Posothta" = g."Posothta" and sg."Eidos" = g."Eidos")`],
];

let failed = false;
const counts = isql(checks.map(([, sql]) => sql + ';').join('\n'))
  .split('\n').map((l) => l.trim()).filter((l) => /^-?\d+$/.test(l)).map(Number);
if (counts.length !== checks.length) {
  console.log(`FAIL: isql gave ${counts.length} answers for ${checks.length} checks`);
  process.exit(1);
}
checks.forEach(([what], i) => {
  const bad = counts[i] !== 0;
  failed ||= bad;
  console.log(`${bad ? 'FAIL' : 'ok  '} ${what}: ${counts[i]}`);
});

const summary = isql(
  `select 'documents ' || count(*) || ', open stays ' || sum(iif("Parastatiko" = ${inbound} and "Sxetiko" is null, 1, 0)) || ', sales ' || sum(iif("Parastatiko" in (${sales}), 1, 0)) || ', cancellations ' || sum(iif("Parastatiko" = ${canceled}, 1, 0)) from ${P};`);
console.log(summary.trim());

if (args.result) {
  // The parked list: plate and position of every open stay, as each page lists them.
  const open = isql(
    `select '#' || "Pinakida" || '|' || coalesce("Sxetika", '') from ${P} where "Parastatiko" = ${inbound} and "Sxetiko" is null and "Pinakida" is not null;`)
    .split('\n').map((l) => l.trim()).filter((l) => l.startsWith('#')).map((l) => l.slice(1)).sort();
  const result = JSON.parse(fs.readFileSync(args.result, 'utf8'));
  let differing = 0;
  result.lists.forEach((items, i) => {
    const shown = (items || []).map((item) => item.split('|').slice(1).join('|')).sort();
    if (items === null || JSON.stringify(shown) !== JSON.stringify(open)) {
      differing++;
      if (differing <= 3) {
        const missing = open.filter((x) => !shown.includes(x)).slice(0, 5);
        const extra = shown.filter((x) => !open.includes(x)).slice(0, 5);
        console.log(`  page ${i}: ${shown.length} listed, ${open.length} open; missing ${missing} extra ${extra}`);
      }
    }
  });
  failed ||= differing !== 0;
  console.log(`${differing ? 'FAIL' : 'ok  '} pages whose list differs from the open stays: ${differing} of ${result.lists.length}`);
  // Errors while a fault is under way (--grace FROM,TO in seconds of the run) are allowed.
  const [from, to] = (args.grace || '-1,-1').split(',').map(Number);
  const outside = (e) => !(e.t >= from && e.t <= to);
  const shownErrors = result.alerts.filter(outside).length + result.unexpected.filter(outside).length;
  const inGrace = result.alerts.length + result.unexpected.length - shownErrors;
  if (inGrace) console.log(`     errors while the fault was under way (allowed): ${inGrace}`);
  failed ||= shownErrors !== 0;
  console.log(`${shownErrors ? 'FAIL' : 'ok  '} errors shown or unexpected replies during the run: ${shownErrors}`);
  if (result.follow) {
    // Two gates: sampled pages of one gate showed the other gate's documents within two ticks.
    const late = result.follow.failures.length;
    failed ||= late !== 0 || result.follow.samples === 0;
    console.log(`${late || !result.follow.samples ? 'FAIL' : 'ok  '} pages that did not follow the other gate's documents within two ticks: ${late} of ${result.follow.samples} samples`);
  }
}

console.log(failed ? 'FAIL' : 'PASS');
process.exit(failed ? 1 : 0);
