#!/bin/sh
# Makes the example of a cluster file system's listing and its aggregate:
#   files.csv      one line per file, as a parallel scanner writes it
#                  (path, size in bytes, owner's uid, modification time)
#   by_prefix.csv  the same grouped by the first three parts of the path, as
#                  the query in the README's "Listings of cluster file
#                  systems" gives it (bytes and files summed, newest mtime;
#                  the prefixes end in "/", as folders)
# Deterministic (a Park-Miller generator, exact in awk's doubles): the same
# files every time. Run from any folder:
#   tests/data/cluster/make_example.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
awk -v seed=12345 'BEGIN {
    n = split("genomics climate physics chemistry", project, " ")
    m = split("raw runs results scratch", area, " ")
    x = seed
    print "path,size,uid,mtime"
    for (i = 0; i < 400; i++) {
        x = (x * 16807) % 2147483647; p = project[1 + int(x / 256) % n]
        x = (x * 16807) % 2147483647; a = area[1 + int(x / 256) % m]
        x = (x * 16807) % 2147483647; u = "user" (int(x / 256) % 5)
        x = (x * 16807) % 2147483647; d = "d" (int(x / 256) % 4)
        x = (x * 16807) % 2147483647; size = 1 + x % 5000000
        x = (x * 16807) % 2147483647; mtime = 1700000000 + x % 30000000
        printf "projects/%s/%s/%s/%s/file%03d.dat,%d,%d,%d\n", p, a, u, d, i, size, 1000 + int(x / 256) % 5, mtime
    }
}' > "$here/files.csv"
# GROUP BY the first three parts of the path, ORDER BY the prefix.
awk -F, 'NR > 1 {
    split($1, part, "/"); key = part[1] "/" part[2] "/" part[3] "/"
    bytes[key] += $2; files[key] += 1
    if ($4 > newest[key]) newest[key] = $4
} END {
    for (k in bytes) printf "%s,%d,%d,%d\n", k, bytes[k], files[k], newest[k]
}' "$here/files.csv" | LC_ALL=C sort > "$here/by_prefix.body"
{ echo "path,bytes,files,newest"; cat "$here/by_prefix.body"; } > "$here/by_prefix.csv"
rm "$here/by_prefix.body"
