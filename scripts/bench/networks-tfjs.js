// The engines' networks run by @tensorflow/tfjs with its WebAssembly backend
// (SIMD, one thread), for scripts/bench-networks.sh; prints what
// network_bench prints: per network its name, the first run's time, then
// RUNS runs' times after WARMUP more untimed runs, in milliseconds. The input
// is INPUT_DIR/<network>.f32 (the input tensor's floats) when given, else
// fixed noise; each network's outputs, one after another, go to
// OUTPUT_DIR/<network>.f32.
//   node networks-tfjs.js MODELS_DIR RUNS [WARMUP [INPUT_DIR OUTPUT_DIR]]
const fs = require('fs');
const path = require('path');
const tf = require('@tensorflow/tfjs');
const wasm = require('@tensorflow/tfjs-backend-wasm');
const { loadGraphModel } = require('../judge/graph-model');

const kModels = [
  ['selfie', 'selfie.json', ['activation_10']],
  ['blazeface', 'blazeface-front.json', ['Identity', 'Identity_1', 'Identity_2', 'Identity_3']],
];

function inputValues(dims, inputs, name) {
  const count = dims.reduce((a, b) => a * b);
  if (inputs) {
    const bytes = fs.readFileSync(path.join(inputs, `${name}.f32`));
    if (bytes.length !== count * 4) throw new Error(`${name}.f32: not the input tensor's size`);
    return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
  }
  const values = new Float32Array(count);
  let seed = 1;
  for (let i = 0; i < values.length; ++i) {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    values[i] = (seed >>> 8) / (1 << 24);
  }
  return values;
}

async function main() {
  const [dir, runs, warmup = '0', inputs, outputs] = process.argv.slice(2);
  tf.env().set('WASM_HAS_MULTITHREAD_SUPPORT', false);
  wasm.setThreadsCount(1);
  await tf.setBackend('wasm');
  await tf.ready();
  if (!(await tf.env().getAsync('WASM_HAS_SIMD_SUPPORT'))) throw new Error('no WebAssembly SIMD');
  for (const [name, file, outputNames] of kModels) {
    const { graph, inputShape: dims } = await loadGraphModel(tf, path.join(dir, file));
    const input = tf.tensor(inputValues(dims, inputs, name), dims);
    const times = [];
    for (let run = 0; run <= Number(runs) + Number(warmup); ++run) {
      const start = process.hrtime.bigint();
      const result = graph.execute(input, outputNames);
      const out = Array.isArray(result) ? result : [result];
      const data = out.map((t) => t.dataSync());
      if (run === 0 || run > Number(warmup))
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
      if (run === 0 && outputs)
        fs.writeFileSync(path.join(outputs, `${name}.f32`),
                         Buffer.concat(data.map((d) => Buffer.from(d.buffer, d.byteOffset, d.byteLength))));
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
