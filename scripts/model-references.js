// Runs a TF.js graph model on a raw input with the @tensorflow/tfjs cpu
// backend and prints the named outputs as JSON (see make-model-references.sh).
//   node model-references.js MODEL.json INPUT.f32 OUTPUT[,OUTPUT...]
// INPUT.f32 holds the input tensor as little-endian float32, in the model's shape.
const fs = require('fs');
const path = require('path');
const tf = require('@tensorflow/tfjs');

async function main() {
  const [jsonPath, inputPath, outputs] = process.argv.slice(2);
  await tf.setBackend('cpu');
  const model = JSON.parse(fs.readFileSync(jsonPath, 'utf8'));
  const specs = [];
  const shards = [];
  for (const group of model.weightsManifest) {
    specs.push(...group.weights);
    for (const p of group.paths) shards.push(fs.readFileSync(path.join(path.dirname(jsonPath), p)));
  }
  const all = Buffer.concat(shards);
  const handler = {
    load: async () => ({
      modelTopology: model.modelTopology,
      format: model.format,
      generatedBy: model.generatedBy,
      convertedBy: model.convertedBy,
      signature: model.signature,
      userDefinedMetadata: model.userDefinedMetadata,
      weightSpecs: specs,
      weightData: all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength),
    }),
  };
  const graph = await tf.loadGraphModel(handler);
  const raw = fs.readFileSync(inputPath);
  const values = new Float32Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.byteLength));
  const dims = model.modelTopology.node.find((n) => n.op === 'Placeholder').attr.shape.shape.dim
    .map((d) => Number(d.size));
  const input = tf.tensor(values, dims);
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
