#!/usr/bin/env bash
# install_check.sh CMAKE BUILD_DIR MIME_TYPE_OF
#
# Installs the desktop files into a temporary prefix, validates the desktop
# entry, builds the MIME cache there and asks Qt which type a project file has.
set -euo pipefail
cmake_command=$1 build_dir=$2 mime_type_of=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake_command" --install "$build_dir" --prefix "$prefix" --component desktop >/dev/null

for f in bin/corvelian share/applications/org.corvelian.Corvelian.desktop \
         share/mime/packages/org.corvelian.Corvelian.xml \
         share/icons/hicolor/scalable/apps/org.corvelian.Corvelian.svg; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done

desktop-file-validate "$prefix/share/applications/org.corvelian.Corvelian.desktop"
# A file manager hands every chosen file over in one start (%F), which a
# running instance then takes as tabs.
grep -qx 'Exec=corvelian %F' "$prefix/share/applications/org.corvelian.Corvelian.desktop" ||
  { echo "the desktop entry does not start corvelian with %F" >&2; exit 1; }
update-mime-database "$prefix/share/mime"

export XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$prefix/none"
types=$("$mime_type_of" a.qnf /tmp/B.QNF a.qnf.txt)
expected=$'application/x-corvelian-project\napplication/x-corvelian-project\ntext/plain'
if [ "$types" != "$expected" ]; then
  printf 'types:\n%s\nexpected:\n%s\n' "$types" "$expected" >&2
  exit 1
fi
echo "installed files valid; a.qnf is application/x-corvelian-project"
