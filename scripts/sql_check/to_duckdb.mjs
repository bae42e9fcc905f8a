// Rewrites SQL of another dialect into DuckDB's, for the check of meaning:
// the tests run the rewritten text on DuckDB and compare its rows with those
// of the engine's own DuckDB translation. The first argument names the
// dialect the statements are written in (TRINO or BIGQUERY); standard input
// holds the statements separated by NUL characters, and standard output gets
// a JSON list with one object per statement: {"sql": text} or {"error":
// message}. The rewriter is fetched by scripts/setup into .deps/sqlcheck.
import { readFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, '..', '..', '.deps', 'sqlcheck', 'node_modules');
const source = (process.argv[2] || '').toUpperCase();
const sdk = await import(pathToFileURL(path.join(modules, '@polyglot-sql', 'sdk', 'dist', 'index.node.js')).href);
const read = { TRINO: sdk.Dialect.Trino, BIGQUERY: sdk.Dialect.BigQuery }[source];
if (!read) {
  process.stderr.write(`no rewriter for dialect ${process.argv[2]}\n`);
  process.exit(1);
}

// The rewriter cannot read Trino's typed literals of floating types
// (DOUBLE '2.5'); they are handed to it as the casts they stand for.
function readable(sql) {
  return source === 'TRINO' ? sql.replace(/\b(DOUBLE|REAL) '([^']*)'/g, "CAST('$2' AS $1)") : sql;
}

function rewrite(sql) {
  try {
    const result = sdk.transpile(readable(sql), read, sdk.Dialect.DuckDB);
    if (!result.success) return { error: String(result.error || 'not rewritten') };
    if (!result.sql || result.sql.length !== 1) return { error: `${result.sql ? result.sql.length : 0} statements` };
    return { sql: result.sql[0] };
  } catch (err) {
    return { error: String(err && err.message ? err.message : err) };
  }
}

process.stdout.write(JSON.stringify(readFileSync(0, 'utf8').split('\0').map(rewrite)));
