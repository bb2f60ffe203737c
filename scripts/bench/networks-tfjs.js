// The engines' networks run by @tensorflow/tfjs with its WebAssembly backend
// (SIMD, one thread), for scripts/bench-networks.sh; prints what
// network_bench prints: per network its name, the first run's time, then
// RUNS warm runs' times in milliseconds. The input is fixed noise.
//   node networks-tfjs.js MODELS_DIR RUNS
const path = require('path');
const tf = require('@tensorflow/tfjs');
const wasm = require('@tensorflow/tfjs-backend-wasm');
const { loadGraphModel } = require('../judge/graph-model');

const kModels = [
  ['selfie', 'selfie.json', ['activation_10']],
  ['blazeface', 'blazeface-front.json', ['Identity', 'Identity_1', 'Identity_2', 'Identity_3']],
];

async function main() {
  const [dir, runs] = process.argv.slice(2);
  tf.env().set('WASM_HAS_MULTITHREAD_SUPPORT', false);
  wasm.setThreadsCount(1);
  await tf.setBackend('wasm');
  await tf.ready();
  if (!(await tf.env().getAsync('WASM_HAS_SIMD_SUPPORT'))) throw new Error('no WebAssembly SIMD');
  for (const [name, file, outputs] of kModels) {
    const { graph, inputShape: dims } = await loadGraphModel(tf, path.join(dir, file));
    const values = new Float32Array(dims.reduce((a, b) => a * b));
    let seed = 1;
    for (let i = 0; i < values.length; ++i) {
      seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
      values[i] = (seed >>> 8) / (1 << 24);
    }
    const input = tf.tensor(values, dims);
    const times = [];
    for (let run = 0; run <= Number(runs); ++run) {
      const start = process.hrtime.bigint();
      const result = graph.execute(input, outputs);
      const out = Array.isArray(result) ? result : [result];
      for (const t of out) t.dataSync();
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
      tf.dispose(out);
    }
    input.dispose();
    console.log([name, ...times.map((t) => t.toFixed(3))].join(' '));
  }
}

main().catch((e) => {
  console.error(`networks-tfjs: ${e.message}`);
  process.exit(1);
});
