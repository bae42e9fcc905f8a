// The Trino checker's modules import their neighbours without the ".js"
// ending that Node's module loader requires; add it (or "/index.js").
export async function resolve(specifier, context, next) {
  try {
    return await next(specifier, context);
  } catch (err) {
    if (!specifier.startsWith('./') && !specifier.startsWith('../')) throw err;
    for (const suffix of ['.js', '/index.js']) {
      try {
        return await next(specifier + suffix, context);
      } catch {}
    }
    throw err;
  }
}
