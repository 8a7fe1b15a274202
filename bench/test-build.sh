# Sourced by the benchmark scripts that drive the program through
# WebKitWebDriver. Only the test build (made with -DVELLANES_TEST_HOOKS=ON, as
# ./scripts/test.sh makes build-test) lets itself be driven; the program users
# get refuses. Expects $build (the build folder).
if ! grep -q '^VELLANES_TEST_HOOKS:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "$build is not a test build: this benchmark drives the program through WebKitWebDriver, which only" \
       "the test build allows. Run ./scripts/test.sh (it makes build-test), or point VELLANES_BUILD_DIR at a" \
       "build made with -DVELLANES_TEST_HOOKS=ON." >&2
  exit 1
fi
