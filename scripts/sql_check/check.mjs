// SQL syntax check for the dialects no test can run: reads one statement on
// standard input, checks it for the dialect named by the first argument
// (TRINO, BIGQUERY or DATAFUSION) and exits 1 with the checker's message
// when it does not parse. With the second argument "--many", standard input
// holds several statements separated by NUL characters, and standard output
// gets a JSON list with one message per statement ("" when it parses).
// Syntax only: function names are not checked.
// The checkers are fetched by scripts/setup into .deps/sqlcheck.
import { register, createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, '..', '..', '.deps', 'sqlcheck', 'node_modules');
const dialect = (process.argv[2] || '').toUpperCase();
const many = process.argv[3] === '--many';
const input = readFileSync(0, 'utf8');

function fail(message) {
  process.stderr.write(message + '\n');
  process.exit(1);
}

let check;

if (dialect === 'TRINO') {
  register('./resolve_hook.mjs', import.meta.url);
  const { TrinoSQL } = await import(pathToFileURL(path.join(modules, 'dt-sql-parser', 'dist', 'index.js')).href);
  const parser = new TrinoSQL();
  check = (sql) => parser.validate(sql).map((e) => `line ${e.startLine}:${e.startColumn} ${e.message}`).join('\n');
} else if (dialect === 'BIGQUERY' || dialect === 'DATAFUSION') {
  const lib = await import(pathToFileURL(path.join(modules, '@guanmingchiu', 'sqlparser-ts', 'dist', 'index.mjs')).href);
  await lib.init();
  check = (sql) => {
    try {
      lib.parse(sql, dialect === 'BIGQUERY' ? 'bigquery' : 'generic');
      return '';
    } catch (err) {
      return String(err && err.message ? err.message : err) || 'syntax error';
    }
  };
} else {
  fail(`no syntax checker for dialect ${process.argv[2]}`);
}

if (many) {
  process.stdout.write(JSON.stringify(input.split('\0').map(check)));
} else {
  const message = check(input);
  if (message) fail(message);
}
