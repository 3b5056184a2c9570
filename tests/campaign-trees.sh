#!/usr/bin/env bash
# Packs, checks and verifies generated campaign trees: the test
# CampaignTrees.PackCheckAndVerifyAgree of olvex_qdx_e2e, with a seed and a
# count of its choosing, for searches longer than the test's own.
#
# usage: tests/campaign-trees.sh [-b BUILD_DIR] [-t SECONDS] [-f MAX_FAILURES] [-k KEEP_DIR] SEED COUNT
#
#   SEED          the first tree's seed; tree k has the seed SEED + k, so that
#                 a failing tree is made again alone with its seed and COUNT 1
#   COUNT         how many trees
#   -b BUILD_DIR  the build folder that holds olvex_qdx_e2e (build/test)
#   -t SECONDS    the time each run of a tool may take before it is killed (20)
#   -f N          stop after N failing trees; 0 never stops (10)
#   -k KEEP_DIR   copy each failing tree there, as the tools left it, with
#                 its report in report.txt
#
# The Windows executables are tested as the test tests them: with
# OLVEX_QDX_EXE, OLVEX_EXE and OLVEX_RUNNER (such as wine) set.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/test"
usage() {
    sed -n 's/^# usage: /usage: /p' "${BASH_SOURCE[0]}" >&2
    exit 2
}
while getopts "b:t:f:k:h" option; do
    case "$option" in
    b) build="$OPTARG" ;;
    t) export OLVEX_TREES_TIMEOUT="$OPTARG" ;;
    f) export OLVEX_TREES_MAX_FAILURES="$OPTARG" ;;
    k)
        mkdir -p "$OPTARG"
        OLVEX_TREES_KEEP="$(cd "$OPTARG" && pwd)"
        export OLVEX_TREES_KEEP
        ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[[ $# -eq 2 ]] || usage
[[ "$1" =~ ^[0-9]+$ && "$2" =~ ^[0-9]+$ ]] || usage

test_binary="$build/olvex_qdx_e2e"
if [[ ! -x "$test_binary" ]]; then
    echo "no $test_binary: build it first (cmake --preset test && cmake --build --preset test)" >&2
    exit 2
fi
OLVEX_TREES_SEED="$1" OLVEX_TREES_COUNT="$2" \
    exec "$test_binary" --gtest_filter='CampaignTrees.*'
