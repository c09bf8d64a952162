# Installs the Debian packages this project needs when one is missing or
# older than the version Debian currently offers. Sourced by scripts/run,
# scripts/test and scripts/bench; touches the network only when something
# has to be installed (or the package lists were never fetched).

build_packages="g++ cmake make ccache pkg-config freeglut3-dev libgl-dev libglu1-mesa-dev libgc-dev
  libexpat1 libexpat1-dev rapidjson-dev zlib1g-dev libpng-dev libfreetype-dev libfontconfig-dev
  libgl1-mesa-dri fonts-dejavu-core fonts-liberation2 libx11-dev shared-mime-info"
test_packages="libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool"
bench_packages="hyperfine"
fuzz_packages="clang-14 libclang-rt-14-dev libfuzzer-14-dev"
format_packages="clang-format"

# Prints the packages of "$@" that are missing or older than the candidate.
lumara_outdated() {
    LC_ALL=C apt-cache policy "$@" 2>/dev/null | awk '
        /^[^ ].*:$/ { pkg = substr($0, 1, length($0) - 1); next }
        /^  Installed:/ { inst[pkg] = $2; next }
        /^  Candidate:/ { cand[pkg] = $2; next }
        END { for (p in cand) print p, inst[p], cand[p] }' |
    while read -r pkg installed candidate; do
        if [ "$installed" = "(none)" ] || [ -z "$installed" ]; then
            echo "$pkg"
        elif [ "$candidate" != "(none)" ] && dpkg --compare-versions "$installed" lt "$candidate"; then
            echo "$pkg"
        fi
    done
    # Packages apt does not know at all (no lists yet) count as missing.
    for p in "$@"; do
        dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || echo "$p"
    done
}

lumara_install() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if ! ls /var/lib/apt/lists/*Packages* >/dev/null 2>&1; then
        echo "Fetching the package lists" >&2
        $sudo apt-get update -qq >&2
    fi
    local wanted
    wanted=$(lumara_outdated "$@" | sort -u | tr '\n' ' ')
    [ -n "${wanted// /}" ] || return 0
    echo "Installing or upgrading: $wanted" >&2
    $sudo apt-get update -qq >&2
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $wanted >&2
}
