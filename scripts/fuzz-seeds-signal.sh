#!/usr/bin/env bash
# Writes the seed corpora of signal_input_fuzz and spline_lasso_values_fuzz:
# small number files, cg problems of each kind, spline-lasso data.
# Usage: scripts/fuzz-seeds-signal.sh DIR  (makes DIR/signal and DIR/spline)
set -euo pipefail
out=${1:?usage: $0 DIR}
mkdir -p "$out/signal" "$out/spline"
s=$out/signal
printf '1\n2\n3.5\n-4e-3\n' > "$s/column"
printf '# x y\n0 1\n1, 2.5\n2\t+3e2\r\n\n3 -inf\n' > "$s/rows"
printf '0 1 2\n1\n' > "$s/short-row"
cat > "$s/cg-symmetric" <<'CG'
size 6
kind symmetric
triangle lower
diagonal 0 4 5 6 7 8 9
diagonal -1 0.5 -0.5 0.25 1 -1
diagonal -2 0.1 0.2 0.3 0.4
rhs 1 2 3 4 5 6
x0 0 0 1 0 0 1
iterations 20
tolerance 1e-10
jacobi
CG
cat > "$s/cg-product" <<'CG'
size 5
kind triangular
triangle upper
diagonal 0 1 2 3 4 5
diagonal 2 1 1 1 1 1
diagonal -1 3 3 3 3
product 1 -1 2 -2 0.5
CG
cat > "$s/cg-unit" <<'CG'
size 3
kind unitTriangular
triangle lower
diagonal -1 2 2
rhs 1 1 1
product 1 2 3
iterations 5
tolerance 0
CG
cat > "$s/cg-ordinary" <<'CG'
size 4
kind ordinary
diagonal 0 2 2 2 2
diagonal 1 1 1 1 1
rhs 1 0 0 1
iterations 3
CG
p=$out/spline
printf '1 2 3 4 5 6 7 8 9 10\n' > "$p/line"
printf '0.5,0.4,0.9,1.2,+1.1,0.8,1e-3,2.5\n3.25\t-0.5\r\n' > "$p/mixed"
python3 -c 'import math; print(" ".join("%.6g" % (math.sin(i / 5) + i / 20) for i in range(60)))' > "$p/wave"
printf '7 7 7 7 7 7\n' > "$p/flat"
