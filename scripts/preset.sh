# Sourced by the scripts, from the top of the tree: configuring and building through the CMake
# presets (CMakePresets.json), so the scripts and a developer's own cmake calls make one build.

# zema_configure PRESET [cmake arguments...]
# ccache, where installed, makes rebuilds of other checkouts cheap; the build does not need it.
zema_configure() {
  local preset=$1
  shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake --preset "$preset" "${launcher[@]}" "$@" >/dev/null
}

# zema_build_quietly TARGET...: the given targets of build/, configured first if it never was.
zema_build_quietly() {
  if [ ! -f build/build.ninja ]; then zema_configure default; fi
  cmake --build --preset default --target "$@" >/dev/null
}
