#!/usr/bin/env bash
# The layer check on a small tree of three libraries and a program: it passes on the tree as it
# is and fails, naming the fault, once a fault is planted.
set -euo pipefail

checker=$1
fixture=$(cd "$(dirname "$0")/fixture" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Runs the checker on a fresh copy after the planting command; expects the exit code and a line.
expect() {
    local name=$1 code=$2 line=$3 plant=$4 out got
    rm -rf "$work/tree" && cp -r "$fixture" "$work/tree"
    (cd "$work/tree" && eval "$plant")
    set +e
    out=$("$checker" "$work/tree" 2>&1)
    got=$?
    set -e
    if [ "$got" -ne "$code" ] || ! grep -qF -- "$line" <<<"$out"; then
        echo "FAIL $name: exit $got (wanted $code), output:"
        echo "$out"
        status=1
    else
        echo "ok   $name"
    fi
}

expect "tree as declared" 0 "includes and links agree" ":"
expect "upward include" 1 "low/low.cpp includes high/high.h, but kivra_low does not declare kivra_high" \
    "sed -i '1a #include \"high/high.h\"' src/low/low.cpp"
expect "upward include declared: a cycle" 1 "cycle:" \
    "sed -i '1a #include \"high/high.h\"' src/low/low.cpp; echo 'target_link_libraries(kivra_low PRIVATE kivra_high)' >> src/low/CMakeLists.txt"
expect "link without include" 1 "app declares kivra_low, but none of its files includes it" \
    "sed -i 's/kivra_other)/kivra_other kivra_low)/' CMakeLists.txt"
expect "header of no library" 1 "high/high.cpp includes loose/loose.h, which belongs to no library" \
    "mkdir -p src/loose && touch src/loose/loose.h && sed -i '1a #include \"loose/loose.h\"' src/high/high.cpp"
expect "two libraries in one folder" 1 "folder low holds the libraries kivra_low kivra_lower; one library per folder" \
    "printf 'int lower();\\n' > src/low/lower.h && printf '#include \"low/lower.h\"\\nint lower() { return 0; }\\n' > src/low/lower.cpp && echo 'kivra_add_library(lower lower.cpp)' >> src/low/CMakeLists.txt"
expect "angle-bracket include upward" 1 "low/low.cpp includes high/high.h, but kivra_low does not declare kivra_high" \
    "sed -i '1a #include <high/high.h>' src/low/low.cpp"
expect "declared include sideways" 1 "low/low.cpp includes other/other.h: kivra_other stands on the rank of kivra_low" \
    "sed -i '1a #include \"other/other.h\"' src/low/low.cpp; echo 'target_link_libraries(kivra_low PRIVATE kivra_other)' >> src/low/CMakeLists.txt"
expect "declared include upward, no cycle" 1 "kivra_other declares kivra_high: kivra_high (rank 1) stands above kivra_other (rank 0)" \
    "sed -i '1a #include \"high/high.h\"' src/other/other.cpp; echo 'target_link_libraries(kivra_other PRIVATE kivra_high)' >> src/other/CMakeLists.txt"
expect "library without a rank" 1 "kivra_other has no rank in docs/architecture.md" \
    "sed -i 's/, kivra_other//' docs/architecture.md"
exit $status
