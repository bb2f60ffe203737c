// A TF.js graph model from its JSON file and the weight files beside it,
// for the scripts that run networks with @tensorflow/tfjs.
const fs = require('fs');
const path = require('path');

// The loaded graph, the parsed JSON and the shape of its input (the Placeholder).
async function loadGraphModel(tf, jsonPath) {
  const model = JSON.parse(fs.readFileSync(jsonPath, 'utf8'));
  const specs = [];
  const shards = [];
  for (const group of model.weightsManifest) {
    specs.push(...group.weights);
    for (const p of group.paths) shards.push(fs.readFileSync(path.join(path.dirname(jsonPath), p)));
  }
  const all = Buffer.concat(shards);
  const graph = await tf.loadGraphModel({
    load: async () => ({
      modelTopology: model.modelTopology,
      format: model.format,
      signature: model.signature,
      userDefinedMetadata: model.userDefinedMetadata,
      weightSpecs: specs,
      weightData: all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength),
    }),
  });
  const inputShape = model.modelTopology.node.find((n) => n.op === 'Placeholder').attr.shape
    .shape.dim.map((d) => Number(d.size));
  return { graph, model, inputShape };
}

module.exports = { loadGraphModel };
