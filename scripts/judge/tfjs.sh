# Sourced (with cache set): fetches once, into the dependency cache outside
# the clone, the npm packages @tensorflow/tfjs with its WebAssembly backend,
# and sets tfjs to their folder. Takes the cache's npm lock on descriptor 9,
# which the caller releases (exec 9>&-) when it has fetched what else it needs.
tfjs=$cache/npm/judge-tfjs_4.22.0
mkdir -p "$cache/npm"
exec 9>"$cache/npm/.judge.lock"
flock 9
if [ ! -f "$tfjs/.complete" ]; then
  rm -rf "$tfjs"
  npm install --prefix "$tfjs" --no-audit --no-fund --silent \
    @tensorflow/tfjs@4.22.0 @tensorflow/tfjs-backend-wasm@4.22.0 >/dev/null
  touch "$tfjs/.complete"
fi
