#!/usr/bin/env bash
# Installs what the Windows build needs and cross-builds its static libraries.
#
#   1. Debian packages (only those missing): the mingw-w64 cross toolchain, wine, meson,
#      ninja, autotools, pkg-config, dpkg-dev, googletest and the json headers.
#   2. Debian's source packages of pixman, cairo (1.16), freetype, libpng1.6 and zlib, fetched
#      through a temporary deb-src list beside the machine's own (removed again afterwards).
#   3. Static builds of those for x86_64-w64-mingw32, plus GoogleTest from Debian's googletest
#      sources and a copy of the json headers, installed into one prefix:
#        ${PV2_WIN_DEPS_ROOT:-/var/cache/pelvane2-win-deps}/<source versions>-<recipe hash>
#      A second run finds the finished prefix and does nothing.
#
# Progress goes to standard error; the prefix is the only line written to standard output.
set -euo pipefail

script_dir=$(cd "$(dirname "$0")" && pwd)
root=${PV2_WIN_DEPS_ROOT:-/var/cache/pelvane2-win-deps}
host=x86_64-w64-mingw32
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi

log() { echo "windows-deps: $*" >&2; }
die() { log "error: $*"; exit 1; }

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
as_root() { "${sudo_cmd[@]}" "$@"; }

# ---------------------------------------------------------------------------------------------
# 1. Packages
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          mingw-w64-x86-64-dev mingw-w64-tools wine64 wine meson ninja-build autoconf automake
          libtool pkg-config dpkg-dev make cmake patch xz-utils python3 googletest
          nlohmann-json3-dev fonts-dejavu-core)

install_missing_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  as_root apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# ---------------------------------------------------------------------------------------------
# Source versions, read from the archive's binary packages (no deb-src needed for the key).
declare -A source_of=([pixman]=libpixman-1-0 [cairo]=libcairo2 [freetype]=libfreetype6
                      [libpng1.6]=libpng16-16 [zlib]=zlib1g)
libraries=(zlib libpng1.6 freetype pixman cairo)

# Prints "binary-package source-version" for the candidates of the binary packages given.
candidate_source_versions() {
  apt-cache show --no-all-versions "$@" 2>/dev/null | awk '
    /^Package:/ {pkg = $2; ver = ""; src = ""}
    /^Version:/ {ver = $2}
    /^Source:/ && /\(/ {src = $0; sub(/.*\(/, "", src); sub(/\).*/, "", src)}
    /^$/ && pkg != "" {print pkg, (src != "" ? src : ver); pkg = ""}
    END {if (pkg != "") print pkg, (src != "" ? src : ver)}'
}

# The build steps between the two recipe marks below: changing them makes a new prefix.
recipe_hash() {
  sed -n '/^# >>> recipe/,/^# <<< recipe/p' "$script_dir/windows-deps.sh" | sha256sum | cut -c1-12
}

make_key() {  # args: pairs "name=version"
  local key="" pair
  for pair in "$@"; do key+="${pair%%=*}-${pair#*=}_"; done
  key+="gtest-$(dpkg-query -W -f='${Version}' googletest)_json-$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
  key+="_mingw-$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)_$(recipe_hash)"
  echo "${key//:/_}"
}

# ---------------------------------------------------------------------------------------------
# 2. Sources through a temporary deb-src list
src_list=/etc/apt/sources.list.d/pelvane2-deb-src.sources

write_deb_src_list() {
  local tmp
  tmp=$(mktemp)
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tmp"
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' >"$tmp"
    src_list=/etc/apt/sources.list.d/pelvane2-deb-src.list
  else
    rm -f "$tmp"; die "no apt source list found to copy"
  fi
  as_root install -m 644 "$tmp" "$src_list"
  rm -f "$tmp"
}

remove_deb_src_list() {
  if [ -f "$src_list" ]; then
    as_root rm -f "$src_list"
    log "deb-src list removed; apt-get update"
    as_root apt-get update -qq >&2 || log "warning: apt-get update after removing the deb-src list failed"
  fi
}

# Fetches the source package $1 into $2, the newest version first. A version that the mirror
# does not serve (the security archive serves no sources here) gives way to the next older one;
# a version whose .dsc and original tarball arrived but whose Debian part did not is kept, and is
# then built from its original tarball.
fetch_source() {
  local name=$1 dir=$2 v versions
  versions=$(apt-cache showsrc "$name" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -u | sort -rV)
  [ -n "$versions" ] || die "no source package $name in the archive"
  for v in $versions; do
    rm -rf "$dir"; mkdir -p "$dir"
    log "fetching source $name $v"
    if (cd "$dir" && apt-get source --download-only -qq "$name=$v") >"$dir/fetch.log" 2>&1; then
      return 0
    fi
    grep -E '^(E|W):' "$dir/fetch.log" | grep -v 'Failed to fetch some' | sed 's/^/  /' >&2 || true
    if ls "$dir"/*.dsc >/dev/null 2>&1 && ls "$dir"/*.orig.tar.* >/dev/null 2>&1; then
      log "$name $v: the Debian part is missing; the original tarball will be built"
      return 0
    fi
  done
  die "no version of $name could be fetched"
}

dsc_version() {  # the source version from the fetched .dsc of $1 in $2, or from the tarball name
  local f
  f=$(ls "$2"/"$1"_*.dsc 2>/dev/null | head -1)
  if [ -n "$f" ]; then awk '/^Version:/ {print $2; exit}' "$f"; return; fi
  f=$(ls "$2"/"$1"_*.orig.tar.* 2>/dev/null | head -1)
  [ -n "$f" ] && basename "$f" | sed -E "s/^$1_(.*)\.orig\.tar\..*/\1/"
}

# Unpacks the source in $2 into $3 with Debian's patches applied; when the Debian part is
# missing, unpacks the original tarball alone (its checksum checked against the .dsc).
unpack_source() {
  local name=$1 dir=$2 dest=$3 dsc orig
  dsc=$(ls "$dir"/"$name"_*.dsc 2>/dev/null | head -1)
  if [ -n "$dsc" ] && (cd "$dir" && dpkg-source -x "$(basename "$dsc")" "$dest" >"$dir/unpack.log" 2>&1); then
    return 0
  fi
  log "$name: Debian source could not be unpacked whole; using the original tarball"
  rm -rf "$dest"
  orig=$(ls "$dir"/"$name"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1)
  [ -n "$orig" ] || die "$name: no original tarball fetched"
  if [ -n "$dsc" ]; then
    local sum
    sum=$(awk -v f="$(basename "$orig")" '/^Checksums-Sha256:/ {s=1; next} /^[^ ]/ {s=0} s && $3 == f {print $1}' "$dsc")
    [ -n "$sum" ] && { echo "$sum  $orig" | sha256sum -c --quiet - >&2 || die "$name: checksum mismatch"; }
  fi
  mkdir -p "$dest"
  tar -xf "$orig" -C "$dest" --strip-components=1
}

# ---------------------------------------------------------------------------------------------
# >>> recipe: 3. Builds
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
export WINDRES=$host-windres RC=$host-windres STRIP=$host-strip
unset PKG_CONFIG_PATH

write_cross_files() {  # $1 work folder, $2 prefix
  cat >"$1/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $2)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
  cat >"$1/meson-cross.txt" <<EOF
[binaries]
c = '$host-gcc-posix'
cpp = '$host-g++-posix'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
}

cmake_build() {  # $1 source, $2 build folder, rest: options
  local src=$1 bld=$2; shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$bld.log" 2>&1 || { tail -30 "$bld.log" >&2; return 1; }
  cmake --build "$bld" -j "$jobs" >>"$bld.log" 2>&1 || { tail -30 "$bld.log" >&2; return 1; }
  cmake --install "$bld" >>"$bld.log" 2>&1 || { tail -30 "$bld.log" >&2; return 1; }
}

build_zlib() {
  # Debian's zlib source carries no Windows makefile: the library is small enough to compile directly.
  local s=$work/zlib o=$work/zlib-obj f
  mkdir -p "$o"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    "$CC" -O2 -I"$s" -c "$s/$f.c" -o "$o/$f.o" 2>>"$work/zlib.log" || { tail -30 "$work/zlib.log" >&2; return 1; }
  done
  rm -f "$s/libz.a"
  "$AR" rcs "$s/libz.a" "$o"/*.o
  install -d "$prefix/include" "$prefix/lib/pkgconfig"
  install -m 644 "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
  install -m 644 "$s/libz.a" "$prefix/lib/"
  local v
  v=$(sed -nE 's/^#define ZLIB_VERSION "([^"]*)".*/\1/p' "$s/zlib.h")
  cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $v
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

build_libpng() {
  cmake_build "$work/libpng1.6" "$work/libpng-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include"
  rm -f "$prefix"/bin/png*.exe
}

# FreeType's bundled zlib would clash with zlib itself in a static link: it uses the one above.
build_freetype() {
  cmake_build "$work/freetype" "$work/freetype-build" -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$prefix" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_pixman() {
  local s=$work/pixman
  # The Windows branch of the meson build marks the API dllexport even in a static library,
  # which would make every program that links it export pixman's functions: only shared
  # builds export.
  python3 - "$s/pixman/meson.build" <<'EOF'
import sys
path = sys.argv[1]
text = open(path).read()
old = "if cc.has_function_attribute('dllexport')\n"
if "get_option('default_library') != 'static'" in text:
    sys.exit(0)
if old not in text:
    sys.exit('pixman: the dllexport definition is not where it was expected')
text = text.replace(old, "if cc.has_function_attribute('dllexport') and get_option('default_library') != 'static'\n")
open(path, 'w').write(text)
EOF
  [ $? -eq 0 ] || return 1
  rm -rf "$work/pixman-build"
  meson setup "$work/pixman-build" "$s" --cross-file "$work/meson-cross.txt" --prefix "$prefix" \
    --libdir lib --buildtype release -Ddefault_library=static -Dtests=disabled \
    -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled -Dtimers=false \
    >"$work/pixman.log" 2>&1 || { tail -30 "$work/pixman.log" >&2; return 1; }
  ninja -C "$work/pixman-build" -j "$jobs" install >>"$work/pixman.log" 2>&1 || { tail -30 "$work/pixman.log" >&2; return 1; }
}

build_cairo() {
  local s=$work/cairo p
  # Debian adds an export-symbols regex to the library's link, which collides with the
  # symbol file the Windows build uses: take that one patch back out.
  for p in "$s"/debian/patches/*; do
    [ -f "$p" ] || continue
    grep -q '^+.*export-symbols-regex' "$p" || continue
    if (cd "$s" && patch -R -p1 --dry-run --quiet <"$p") >/dev/null 2>&1; then
      log "cairo: reversing $(basename "$p")"
      (cd "$s" && patch -R -p1 --quiet <"$p") >&2 || return 1
    fi
  done
  (cd "$s" && GTKDOCIZE=true NOCONFIGURE=1 autoreconf -fi) >"$work/cairo.log" 2>&1 || { tail -30 "$work/cairo.log" >&2; return 1; }
  (cd "$s" && PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" ./configure --host=$host --prefix="$prefix" \
     --enable-static --disable-shared --enable-win32 --enable-win32-font --enable-png \
     --disable-xlib --disable-xlib-xrender --disable-xcb --disable-ft --disable-fc --disable-quartz \
     --disable-gobject --disable-trace --disable-interpreter --disable-symbol-lookup --disable-valgrind \
     --disable-gtk-doc --disable-egl --disable-glx --disable-wgl --disable-full-testing \
     CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" CFLAGS="-O2") \
    >>"$work/cairo.log" 2>&1 || { tail -40 "$work/cairo.log" >&2; return 1; }
  make -C "$s/src" -j "$jobs" >>"$work/cairo.log" 2>&1 || { tail -40 "$work/cairo.log" >&2; return 1; }
  make -C "$s/src" install >>"$work/cairo.log" 2>&1 || { tail -30 "$work/cairo.log" >&2; return 1; }
}

build_googletest() {
  cmake_build /usr/src/googletest "$work/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

copy_json_headers() {
  install -d "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

# Only static libraries exist in the prefix, so every library a consumer needs belongs in Libs:
# cairo adds the Windows system libraries its win32 surfaces and fonts use, and libssp for its
# fortified build.
rewrite_pkgconfig() {
  local pc=$prefix/lib/pkgconfig f
  for f in "$pc"/*.pc; do
    python3 - "$f" <<'EOF'
import sys
path = sys.argv[1]
lines = open(path).read().splitlines()
fields = {}
for l in lines:
    for k in ('Libs:', 'Libs.private:', 'Requires:', 'Requires.private:', 'Cflags:'):
        if l.startswith(k):
            fields[k] = l[len(k):].strip()
def merged(a, b):
    out = []
    for w in (fields.get(a, '') + ' ' + fields.get(b, '')).split():
        if w not in out:
            out.append(w)
    return ' '.join(out)
name = path.rsplit('/', 1)[1]
libs = merged('Libs:', 'Libs.private:')
if name.startswith('cairo'):
    for extra in ('-lgdi32', '-lmsimg32', '-lssp'):
        if extra not in libs.split():
            libs += ' ' + extra
cflags = fields.get('Cflags:', '')
if name.startswith('cairo') and 'CAIRO_WIN32_STATIC_BUILD' not in cflags:
    cflags += ' -DCAIRO_WIN32_STATIC_BUILD'
out = []
for l in lines:
    if l.startswith('Libs.private:') or l.startswith('Requires.private:'):
        continue
    if l.startswith('Libs:'):
        l = 'Libs: ' + libs
    elif l.startswith('Requires:'):
        l = 'Requires: ' + merged('Requires:', 'Requires.private:')
    elif l.startswith('Cflags:'):
        l = 'Cflags: ' + cflags.strip()
    out.append(l)
if 'Requires:' not in fields and fields.get('Requires.private:'):
    out.append('Requires: ' + fields['Requires.private:'])
open(path, 'w').write('\n'.join(out) + '\n')
EOF
  done
}

check_prefix() {
  local f
  for f in lib/libz.a lib/libpixman-1.a lib/libcairo.a lib/libfreetype.a lib/libgtest.a lib/libgmock.a \
           include/cairo/cairo.h include/nlohmann/json.hpp lib/pkgconfig/cairo.pc lib/pkgconfig/freetype2.pc; do
    [ -e "$prefix/$f" ] || die "missing after the build: $f"
  done
  ls "$prefix"/lib/libpng16*.a >/dev/null 2>&1 || die "missing after the build: libpng16"
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --exists cairo freetype2 libpng zlib ||
    die "pkg-config cannot resolve the cross libraries"
}
# <<< recipe

build_steps() {
  local step t
  for step in "$@"; do
    t=$SECONDS
    log "building $step"
    "build_$step" || { log "building $step failed (log in the lines above)"; return 1; }
    log "built $step in $((SECONDS - t)) s"
  done
}

# Removes prefixes of other versions or recipes (the lock is held).
prune_other_prefixes() {
  local entry
  for entry in "$root"/*; do
    [ "$entry" = "$prefix" ] && continue
    [ -L "$entry" ] && [ "$(readlink -f "$entry")" = "$prefix" ] && continue
    log "removing the outdated $entry"
    rm -rf "$entry"
  done
}

# ---------------------------------------------------------------------------------------------
main() {
  install_missing_packages
  as_root mkdir -p "$root"
  [ -w "$root" ] || die "$root is not writable"
  exec 9>"$root/.lock"
  flock 9

  local pairs=() lib ver versions
  versions=$(candidate_source_versions "${source_of[@]}")
  for lib in "${libraries[@]}"; do
    ver=$(awk -v p="${source_of[$lib]}" '$1 == p {print $2; exit}' <<<"$versions")
    pairs+=("$lib=${ver:-unknown}")
  done
  local key
  key=$(make_key "${pairs[@]}")
  if [ -f "$root/$key/.complete" ]; then
    prefix=$(readlink -f "$root/$key")
    log "cached: $prefix"
    echo "$prefix"; return 0
  fi

  local t0=$SECONDS
  work=$(mktemp -d "${TMPDIR:-/tmp}/pelvane2-win-deps.XXXXXX")
  trap 'remove_deb_src_list; [ "${PV2_WIN_DEPS_KEEP_WORK:-0}" = 1 ] || rm -rf "$work"' EXIT

  if ! apt-cache showsrc cairo 2>/dev/null | grep -q '^Package:'; then
    log "enabling source packages in $src_list; apt-get update"
    write_deb_src_list
    as_root apt-get update -qq >&2
  fi
  for lib in "${libraries[@]}"; do fetch_source "$lib" "$work/src-$lib"; done
  remove_deb_src_list

  # The key from what actually arrived (normally the same versions as above).
  local fetched=()
  for lib in "${libraries[@]}"; do
    ver=$(dsc_version "$lib" "$work/src-$lib")
    [ -n "$ver" ] || die "source of $lib was not fetched"
    fetched+=("$lib=$ver")
  done
  [[ $(dsc_version cairo "$work/src-cairo") == 1.16.* ]] || die "cairo is not 1.16 in this archive"
  local real_key
  real_key=$(make_key "${fetched[@]}")
  prefix=$root/$real_key
  if [ "$real_key" != "$key" ]; then
    ln -sfn "$real_key" "$root/$key"
  fi
  if [ -f "$prefix/.complete" ]; then
    log "cached: $prefix"; echo "$prefix"; return 0
  fi

  rm -rf "$prefix"
  mkdir -p "$prefix"
  for lib in "${libraries[@]}"; do unpack_source "$lib" "$work/src-$lib" "$work/$lib"; done
  write_cross_files "$work" "$prefix"

  # GoogleTest and pixman need nothing else: they build beside the zlib chain.
  local side_status=$work/side.status
  (build_steps googletest pixman && echo ok >"$side_status") &
  local side=$!
  build_steps zlib libpng freetype || die "the cross build failed"
  wait "$side" || true
  [ -f "$side_status" ] || die "the cross build failed"
  build_steps cairo || die "the cross build failed"
  copy_json_headers
  rewrite_pkgconfig
  check_prefix
  printf '%s\n' "${fetched[@]}" >"$prefix/.complete"
  prune_other_prefixes
  log "done in $((SECONDS - t0)) s: $prefix"
  echo "$prefix"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; fi
