#!/bin/sh
# Saves a picture of the document window on the analysis fixture for every
# analysis category and ion-beam plane, in the black and the white plot theme:
#   scripts/view-screenshots.sh OUT_DIR [DOCUMENT]
# Needs the build (build/bin/corvelian-view-screenshots) and xvfb-run.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: view-screenshots.sh OUT_DIR [DOCUMENT]}
document=${2:-$here/tests/fixtures/analysis/analysis.qnf}
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$here/build/bin/corvelian-view-screenshots" "$document" "$out"
