#!/usr/bin/env bash
# Makes the engines' network reference fixtures in tests/data/engines, once,
# with the npm package @tensorflow/tfjs (cpu backend) in a scratch folder
# outside the tree:
#   model_person_input.png / model_person_reference.png: portrait_blue.jpg
#     stretched to 256x256 and the person model's mask of it (8 bits);
#   model_face_input.png / model_face_reference.txt: the square around its face
#     at 128x128, the face model's 896 score logits (16x16 grid, then 8x8)
#     and the 16 regressors of the three best anchors ("anchor r0 ... r15").
#   make-model-references.sh [MODELS_DIR]
# MODELS_DIR holds selfie.json/.bin and blazeface-front.json/.bin (default:
# the dependency cache's copy, see build-deps.sh).
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${LUMIDOR_DEPS_CACHE:-/var/cache/lumidor-deps}
models=${1:-$cache/npm/human-models_3.0.4}
tfjs=$cache/npm/tfjs_4.22.0
data=$root/tests/data/engines
if [ ! -d "$tfjs/node_modules/@tensorflow/tfjs" ]; then
  mkdir -p "$tfjs"
  npm install --prefix "$tfjs" --no-audit --no-fund --silent @tensorflow/tfjs@4.22.0 >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$data" "$work" <<'PY'
import sys
import numpy as np
from PIL import Image
data, work = sys.argv[1:]
photo = Image.open(f"{data}/portrait_blue.jpg").convert("RGB")
person = photo.resize((256, 256), Image.BILINEAR)
person.save(f"{data}/model_person_input.png", optimize=True)
(np.asarray(person, np.float32) / 255).tofile(f"{work}/person.f32")
crown, chin, centre = map(float, open(f"{data}/portrait_head.txt").read().split())
half = (chin - crown) * 0.9
middle = (crown + chin) / 2
face = photo.resize((128, 128), Image.BILINEAR,
                    box=(centre - half, middle - half, centre + half, middle + half))
face.save(f"{data}/model_face_input.png", optimize=True)
(np.asarray(face, np.float32) / 127.5 - 1).tofile(f"{work}/face.f32")
PY

export NODE_PATH=$tfjs/node_modules
node "$root/scripts/model-references.js" "$models/selfie.json" "$work/person.f32" \
  activation_10 >"$work/person.json" 2>/dev/null
node "$root/scripts/model-references.js" "$models/blazeface-front.json" "$work/face.f32" \
  Identity,Identity_2,Identity_1,Identity_3 >"$work/face.json" 2>/dev/null

/usr/bin/python3 - "$data" "$work" <<'PY'
import json
import sys
import numpy as np
from PIL import Image
data, work = sys.argv[1:]
mask = np.array(json.load(open(f"{work}/person.json"))["activation_10"]["values"])
Image.fromarray(np.round(mask.reshape(256, 256) * 255).astype(np.uint8)).save(
    f"{data}/model_person_reference.png", optimize=True)
out = json.load(open(f"{work}/face.json"))
logits = out["Identity"]["values"] + out["Identity_1"]["values"]
boxes = np.array(out["Identity_2"]["values"] + out["Identity_3"]["values"]).reshape(-1, 16)
with open(f"{data}/model_face_reference.txt", "w") as f:
    f.writelines(f"{v:.4f}\n" for v in logits)
    for a in np.argsort(logits)[::-1][:3]:
        f.write(" ".join([str(a)] + [f"{v:.4f}" for v in boxes[a]]) + "\n")
PY
echo "wrote the model references into $data"
