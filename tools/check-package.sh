#!/usr/bin/env bash
# The proof that the Debian package is complete: installed with apt into a
# fresh minimal Debian root of the build machine's release, which brings in
# its dependencies, it must run there as in the build tree, with its manual
# page and completion found, and purging it must leave none of its files.
#   tools/check-package.sh PACKAGE.deb BUILT_SOLIDS
# Needs root (chroot, mount) and Debian's packages over the network. The root
# made by debootstrap is kept in $SOLIDS_DEBOOTSTRAP_CACHE/RELEASE (default
# /var/cache/solids-debootstrap) and reused; each run works on a copy of it,
# beside the package, removed again when every check has passed. The
# packages apt fetches are kept there too.
set -euo pipefail
deb=$(realpath "$1")
built=$(realpath "$2")
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${SOLIDS_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${SOLIDS_DEBOOTSTRAP_CACHE:-/var/cache/solids-debootstrap}
pristine=$cache/$release
archives=$cache/$release-archives
work=$(dirname "$deb")/package-root
start=$SECONDS

step() { echo "check-package: [$((SECONDS - start))s] $*"; }
fail() {
  echo "check-package: FAILED: $*" >&2
  echo "check-package: the root is left in $work" >&2
  exit 1
}
in_root() {
  chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

[ "$(id -u)" = 0 ] || { echo "check-package: needs root (debootstrap, chroot)" >&2; exit 1; }

# The cached root: made once per release, moved into place only when whole.
if [ ! -d "$pristine" ]; then
  step "making a minimal $release root with debootstrap, kept in $pristine"
  mkdir -p "$cache"
  rm -rf "$pristine.part"
  if ! debootstrap --variant=minbase --include=man-db,bash-completion "$release" \
    "$pristine.part" "$mirror" >"$cache/$release.log" 2>&1; then
    tail -n 20 "$cache/$release.log" >&2
    fail "debootstrap $release (the whole log: $cache/$release.log)"
  fi
  security=${mirror%/debian}/debian-security
  printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
    "$mirror" "$release" "$mirror" "$release" "$security" "$release" \
    >"$pristine.part/etc/apt/sources.list"
  mv "$pristine.part" "$pristine"
else
  step "reusing the $release root in $pristine"
fi

unmount() {
  for m in dev/pts proc; do
    if mountpoint -q "$work/$m" 2>/dev/null; then umount "$work/$m"; fi
  done
}
unmount
rm -rf "$work"
cp -a "$pristine" "$work"
mount -t proc proc "$work/proc"
trap unmount EXIT
mount -t devpts devpts "$work/dev/pts"
cp /etc/resolv.conf "$work/etc/resolv.conf"
# A root thrown away after the run: dpkg need not sync every file it writes.
echo force-unsafe-io >"$work/etc/dpkg/dpkg.cfg.d/unsafe-io"
mkdir -p "$archives"
find "$archives" -name '*.deb' -exec cp -t "$work/var/cache/apt/archives" {} +
cp "$deb" "$work/tmp/"
name=$(basename "$deb")
version=$(dpkg-deb -f "$deb" Version)

step "apt-get update"
in_root apt-get update -qq || fail "apt-get update in the root"
step "apt-get install ./$name (its dependencies from $mirror)"
in_root sh -c "cd /tmp && apt-get install -y -qq ./$name >/tmp/install.log 2>&1" ||
  { tail -n 20 "$work/tmp/install.log" >&2; fail "apt-get install ./$name"; }
find "$work/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -t "$archives" {} +

step "solids --version"
got=$(in_root solids --version)
[ "$got" = "solids $version" ] || fail "solids --version says '$got', the package is $version"
[ "$got" = "$("$built" --version)" ] || fail "solids --version says '$got', the build tree's '$("$built" --version)'"

step "solids --headless --frames 300 --screenshot s.png, against the build tree's"
in_root sh -c 'cd /tmp && solids --headless --frames 300 --screenshot s.png' ||
  fail "solids --headless --frames 300 --screenshot s.png"
expected=$(mktemp --suffix=.png)
trap 'unmount; rm -f "$expected"' EXIT
"$built" --headless --frames 300 --screenshot "$expected"
cmp "$work/tmp/s.png" "$expected" || fail "the installed program's picture differs from the build tree's"

step "the examples, opened from where they are installed, and the MIME types"
for example in dodecahedron.obj icosahedron.off star.obj; do
  in_root solids --headless --frames 2 "/usr/share/solids/examples/$example" \
    >/dev/null 2>&1 || fail "solids /usr/share/solids/examples/$example"
done
[ -f "$work/usr/share/mime/packages/solids.xml" ] || fail "no /usr/share/mime/packages/solids.xml"
grep -q '^MimeType=.*model/x-ply;' "$work/usr/share/applications/io.github.solids_developers.solids.desktop" ||
  fail "the desktop entry names no model/x-ply"

step "man -w solids"
page=$(in_root man -w solids) || fail "man -w solids finds no manual page"
[ "$page" = /usr/share/man/man1/solids.1.gz ] || fail "man -w solids gives $page"
# Formatted from the file, which man keeps no cat page of.
warnings=$(in_root sh -c "MANWIDTH=80 man --warnings -l $page 2>&1 >/dev/null")
[ -z "$warnings" ] || fail "man --warnings: $warnings"

step "the completion, loaded by bash-completion on first use"
# Completes "solids --asp", "solids --aspect " and "solids --scale 1" as bash
# would, after bash-completion has loaded the script from where it looks.
in_root bash -c '
  source /usr/share/bash-completion/bash_completion
  _completion_loader solids
  complete -p solids | grep -q -- "-F _solids" || { echo "no completion for solids"; exit 1; }
  reply() {
    COMP_LINE=$1; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _solids
    echo "${COMPREPLY[*]}"
  }
  expect() { got=$(reply "$1"); [[ $got == "$2" ]] || { echo "\"$1\" completes to \"$got\", not \"$2\""; exit 1; }; }
  expect "solids --asp" "--aspect"
  expect "solids --aspect " "4:3 square"
  expect "solids --scale 1" "1 10 11 12 13 14 15 16"
  expect "solids --headless --f" "--fps --frames"
' || fail "the bash completion"

step "apt-get remove --purge solids"
files=$(in_root dpkg -L solids)
in_root apt-get remove --purge -y -qq solids >/dev/null || fail "apt-get remove --purge solids"
if in_root dpkg -s solids >/dev/null 2>&1; then fail "dpkg still knows solids after the purge"; fi
# Of the paths it had, only folders other packages own may be left.
remaining=()
while read -r path; do
  [ -e "$work$path" ] || continue
  [ -d "$work$path" ] || fail "$path is left after the purge"
  remaining+=("$path")
done <<<"$files"
if [ ${#remaining[@]} -gt 0 ]; then
  owned=$(in_root dpkg -S "${remaining[@]}" 2>/dev/null | sed 's/.*: //' || true)
  for path in "${remaining[@]}"; do
    grep -qxF -- "$path" <<<"$owned" || fail "$path is left after the purge, and no other package owns it"
  done
fi
left=$(cd "$work" && find . -xdev \( -path ./tmp -o -path ./proc -o -path ./var/log \) -prune -o \
  -name '*solids*' -print)
[ -z "$left" ] || fail "left after the purge: $left"

unmount
rm -rf "$work"
step "the package is complete"
