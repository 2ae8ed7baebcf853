#!/usr/bin/env bash
# Checks the format of the lines a change touches, with the repo's
# .clang-format and Debian's clang-format (git clang-format), and fails when
# any of them would be formatted differently. Files and lines nobody touched
# are never checked nor reformatted.
#
#   scripts/checkstyle.sh [BASE]
#
# The change is everything between BASE and the working tree (commits and
# uncommitted edits). BASE defaults to the merge base with main (or
# origin/main). Where that is HEAD itself (work on main), the change is the
# uncommitted edits when there are any (BASE is HEAD), else the last landed
# commit (BASE is HEAD~1): that is what CI checks, whose clone holds just
# main. A repository of one commit has nothing to compare with and passes.
#
# To mend what it reports: `git clang-format BASE` rewrites just those lines.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v git-clang-format >/dev/null || ! command -v clang-format >/dev/null; then
  echo "checkstyle: git clang-format is missing (Debian package clang-format)" >&2
  exit 2
fi

base="${1:-}"
if [ -z "$base" ]; then
  for main in main origin/main; do
    if git rev-parse --verify -q "$main^{commit}" >/dev/null; then
      base=$(git merge-base "$main" HEAD)
      break
    fi
  done
  if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
    if ! git diff --quiet HEAD --; then
      base=HEAD  # on main with edits not yet committed: those edits
    elif ! base=$(git rev-parse --verify -q "HEAD~1^{commit}"); then
      echo "checkstyle: no earlier commit to compare with"
      exit 0
    fi
  fi
fi
base=$(git rev-parse --verify "$base^{commit}")

echo "checkstyle: lines changed since $(git log -1 --format='%h %s' "$base")"
# Debian's git clang-format answers 0 whether or not it finds a difference:
# the printed diff is what tells.
output=$(git clang-format --diff --extensions c,h,cc,cpp,hpp "$base" --)
if ! grep -q '^diff --git' <<<"$output"; then
  echo "checkstyle: the changed lines keep .clang-format"
  exit 0
fi
echo "$output"
echo "checkstyle: the changed lines above differ from .clang-format; mend with: git clang-format $base" >&2
exit 1
