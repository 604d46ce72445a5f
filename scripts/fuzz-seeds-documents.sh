#!/usr/bin/env bash
# Writes the seed corpora of document_read_fuzz, ion_columns_fuzz and ion_blob_fuzz
# from small real documents: `corvelian-tool new --sample-ions N` under every
# compression, Fly2 imports of small recordings (their blobs recompressed under
# every method), and Quorset imports of any project files given.
#   DIR/document     the documents themselves (each at most 8 KiB, so that
#                    document_read_fuzz with -max_len=8192 stays fast)
#   DIR/ion_columns  the ion containers' property lists, as decodeIonContainer
#                    reads them: each blob decompressed, then the data object
#                    at the root of its keyed archive
#   DIR/ion_blob     the blobs, each after one byte naming its method
#   DIR/roundtrip    choices for document_roundtrip_fuzz: each compression
#                    method with few to some thousand ions and a few kilobytes
#                    of bytes after them (from a fixed random seed); without
#                    them the fuzzer starts from inputs of 4 bytes, which pick
#                    the method and the ion count but no texts, no floats and
#                    no optional columns, and grows them only slowly
# Usage: scripts/fuzz-seeds-documents.sh DIR [QUORSET_FILE...]
#   (CORVELIAN_TOOL: the tool to use, build/bin/corvelian-tool by default)
set -euo pipefail
out=${1:?usage: $0 DIR [QUORSET_FILE...]}
shift
tool=${CORVELIAN_TOOL:-$(dirname "$0")/../build/bin/corvelian-tool}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/document" "$out/ion_columns" "$out/ion_blob" "$out/roundtrip"

python3 - "$out/roundtrip" <<'PY'
import random, sys
r = random.Random(1)
for method in range(5):
    for count in (1, 7, 60, 200, 241, 244):  # 240 and above: 64 ions for each step past 239, and more
        for length in (300, 2000):
            head = bytes([method, r.randrange(256), r.randrange(256), count] + [r.randrange(256) for _ in range(3)])
            with open(f"{sys.argv[1]}/m{method}-c{count}-l{length}", "wb") as f:
                f.write(head + bytes(r.randrange(256) for _ in range(length)))
PY

for n in 1 3 20; do
    for m in none lzma lzfse lz4 zlib; do
        "$tool" new "$work/new-$n-$m.qnf" --sample-ions "$n" --compression "$m" >/dev/null 2>&1
    done
done
for n in 1 5 12; do
    "$tool" fly2-sample "$work/flights-$n.dat" --ions "$n" >/dev/null 2>&1
    "$tool" import-fly2 "$work/flights-$n.dat" "$work/fly2-$n.qnf" >/dev/null 2>&1
done
# The discs taken from the recorded flights (which one ion does not give).
for n in 5 12; do
    "$tool" import-fly2 "$work/flights-$n.dat" "$work/fly2-discs-$n.qnf" --sensor-from-simulation \
        --target-from-simulation --mass 40 >/dev/null 2>&1
done
k=0
for q in "$@"; do
    k=$((k + 1))
    "$tool" import-quorset "$q" "$work/quorset-$k.qnf" >/dev/null 2>&1 || true
done

python3 - "$tool" "$work" "$out" <<'PY'
import glob, hashlib, os, plistlib, subprocess, sys
tool, work, out = sys.argv[1:4]
methods = ['none', 'lzma', 'lzfse', 'lz4', 'zlib']  # by raw value

def run(*args):
    subprocess.run([tool, *args], check=True, capture_output=True)

def keep(folder, data, name=None):
    name = name or hashlib.sha1(data).hexdigest()
    with open(os.path.join(out, folder, name), 'wb') as f:
        f.write(data)

def convert(blob, src, dst):
    with open(f'{work}/blob', 'wb') as f:
        f.write(blob)
    run('decompress' if dst == 'none' else 'compress', '--method', src if dst == 'none' else dst,
        f'{work}/blob', f'{work}/converted')
    with open(f'{work}/converted', 'rb') as f:
        return f.read()

for path in sorted(glob.glob(f'{work}/*.qnf')):
    try:
        archive = plistlib.load(open(path, 'rb'))
        project = plistlib.loads(archive['$objects'][archive['$top']['root'].data])
    except Exception:
        continue  # a record beyond what plistlib reads (a date before year 1)
    simulations = project.get('simulations', [])
    archives = [convert(s['data'], methods[s['compression']], 'none') for s in simulations]
    for a in archives:
        blobArchive = plistlib.loads(a)
        keep('ion_columns', blobArchive['$objects'][blobArchive['$top']['root'].data])
    # Sample documents come under each method already; the others are written again under each.
    variants = [None] if os.path.basename(path).startswith('new-') or not simulations else methods
    for method in variants:
        if method is not None:
            for s, a in zip(simulations, archives):
                s['data'] = a if method == 'none' else convert(a, 'none', method)
                s['compression'] = methods.index(method)
            archive['$objects'][archive['$top']['root'].data] = plistlib.dumps(
                project, fmt=plistlib.FMT_BINARY, sort_keys=False)
            document = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY, sort_keys=False)
        else:
            document = open(path, 'rb').read()
        for s in simulations:
            keep('ion_blob', bytes([s['compression']]) + s['data'])
        if len(document) <= 8192:
            name = os.path.basename(path)[:-4] + ('' if method is None else '-' + method) + '.qnf'
            keep('document', document, name)
PY
for d in document ion_columns ion_blob roundtrip; do
    echo "$d: $(ls "$out/$d" | wc -l) seeds"
done
