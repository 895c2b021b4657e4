# Shared by scripts/run and scripts/test: a build folder that an earlier run as root left behind.
# Source it; it defines functions only.

# Stops the calling script when build folder $1 holds anything this user cannot write (CMake
# would fail inside, with a message that names neither the folder nor the cure); $2 is the
# folder as the message shows it.
refuse_unwritable_build() {
  if [ -n "$(find "$1" ! -writable -print -quit 2>/dev/null)" ]; then
    echo "$(basename "$0"): $2 holds files you cannot write, left by a run as root; remove it" \
      "with \"sudo rm -rf $(printf '%q' "$1")\" and start again." >&2
    exit 1
  fi
}
