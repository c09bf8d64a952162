// Baseline of the treemap benchmark: d3-hierarchy's squarified treemap (ratio
// 1) over a tree exported as JSON (interior nodes {"c": [...]}, leaves
// {"v": weight}).
// Usage: node d3_squarify.mjs <path of d3-hierarchy's module> <tree.json> <runs>
// Prints the milliseconds of the first layout of the process (the JIT still
// compiling, as when node is simply run on the tree), then of each of `runs`
// further layouts, one a line.
import {readFileSync} from 'node:fs';
import {pathToFileURL} from 'node:url';

const [modulePath, treePath, runsText] = process.argv.slice(2);
const d3 = await import(pathToFileURL(modulePath).href);
const data = JSON.parse(readFileSync(treePath, 'utf8'));
const root = d3.hierarchy(data, d => d.c).sum(d => d.v || 0);
const layout = d3.treemap().tile(d3.treemapSquarify.ratio(1)).size([1920, 1080]);
const first0 = process.hrtime.bigint();
layout(root);
console.log(Number(process.hrtime.bigint() - first0) / 1e6);
const runs = Number(runsText) || 1;
for (let i = 0; i < runs; ++i) {
    const t0 = process.hrtime.bigint();
    layout(root);
    const t1 = process.hrtime.bigint();
    console.log(Number(t1 - t0) / 1e6);
}
