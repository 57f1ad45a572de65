# Shared settings of the project's scripts: where the clone, the dependency
# cache, the build tree and the Wine prefix live. Sourced, never run.
PROJECT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export PROJECT_ROOT
# Built dependencies live outside the clone so that a fresh clone reuses them.
DEPS_CACHE="${TAVRIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavrin-setup-deps}"
DEPS_PREFIX="$DEPS_CACHE/mingw-i686"
BUILD_DIR="${TAVRIN_BUILD_DIR:-$PROJECT_ROOT/build}"
export DEPS_CACHE DEPS_PREFIX BUILD_DIR
