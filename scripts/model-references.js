// Runs a TF.js graph model on a raw input with the @tensorflow/tfjs cpu
// backend and prints the named outputs as JSON (see make-model-references.sh).
//   node model-references.js MODEL.json INPUT.f32 OUTPUT[,OUTPUT...]
// INPUT.f32 holds the input tensor as little-endian float32, in the model's shape.
const fs = require('fs');
const tf = require('@tensorflow/tfjs');
const { loadGraphModel } = require('./judge/graph-model');

async function main() {
  const [jsonPath, inputPath, outputs] = process.argv.slice(2);
  await tf.setBackend('cpu');
  const { graph, inputShape } = await loadGraphModel(tf, jsonPath);
  const raw = fs.readFileSync(inputPath);
  const values = new Float32Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.byteLength));
  const input = tf.tensor(values, inputShape);
  const names = outputs.split(',');
  let result = graph.execute(input, names);
  if (!Array.isArray(result)) result = [result];
  const out = {};
  names.forEach((name, i) => {
    out[name] = { shape: result[i].shape, values: Array.from(result[i].dataSync()) };
  });
  process.stdout.write(JSON.stringify(out));
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
