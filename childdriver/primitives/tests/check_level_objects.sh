#!/usr/bin/env bash
# Checks that the code of each processor level stays inside that level's
# object files, so that no level can end up running code compiled for
# another level's instructions.
#
# Usage: check_level_objects.sh [--nm NM] [--objdump OBJDUMP]
#            GROUP=ISA[:SOURCE,SOURCE...]... --objects OBJECT...
#   GROUP:  a level's namespace name (generic, sse, sse2, sse3, ssse3, avx2),
#           or a group without sources ("common") that takes every object no
#           level lists: the library's code that every level shares.
#   ISA:    the highest instruction set the group's objects may contain:
#           sse2, sse3, ssse3 or any. Levels are ranked in the order given.
#   SOURCE: the source files of the level; the object of source S is the
#           object named S.o.
#
# Rules, each failing the check with the symbols or instructions it found:
#  1. No external or weak symbol is defined in objects of two groups: the
#     linker keeps one copy of a weak (inline, template) function, so every
#     group but one would run another group's code.
#  2. Every weak symbol a level defines lies in the level's own namespace
#     (prim::GROUP or prim::resize::GROUP, possibly as a template argument),
#     so it cannot meet a copy in any other object either (other libraries,
#     standard-library templates instantiated elsewhere).
#  3. A level refers to no symbol defined by a level ranked above it.
#  4. No object holds an instruction above its group's set (SSE3, SSSE3,
#     SSE4, AVX and later).
set -euo pipefail

NM=nm
OBJDUMP=objdump
groups=()
catch_all=""
declare -A isa_of rank_of objects_of group_of_source
while [ $# -gt 0 ]; do
  case "$1" in
    --nm) NM=$2; shift 2 ;;
    --objdump) OBJDUMP=$2; shift 2 ;;
    --objects) shift; break ;;
    *=*)
      group=${1%%=*}
      spec=${1#*=}
      isa_of[$group]=${spec%%:*}
      rank_of[$group]=${#groups[@]}
      groups+=("$group")
      objects_of[$group]=""
      if [ "$spec" = "${spec#*:}" ]; then
        catch_all=$group
      else
        IFS=, read -r -a sources <<<"${spec#*:}"
        for source in "${sources[@]}"; do group_of_source[$source]=$group; done
      fi
      shift ;;
    *) echo "unexpected argument: $1" >&2; exit 2 ;;
  esac
done
[ ${#groups[@]} -gt 0 ] || { echo "no groups given" >&2; exit 2; }
declare -A seen
for object in "$@"; do
  [ -f "$object" ] || { echo "missing object file: $object" >&2; exit 2; }
  source=${object##*/}
  source=${source%.o}
  source=${source%.obj}
  group=${group_of_source[$source]:-$catch_all}
  [ -n "$group" ] || { echo "object of no group: $object" >&2; exit 2; }
  objects_of[$group]+="$object"$'\n'
  seen[$source]=1
done
for source in "${!group_of_source[@]}"; do
  [ -n "${seen[$source]:-}" ] || { echo "no object for level source $source" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every finding is one line of $work/findings, printed at the end with its
# symbols demangled; reporting works from inside pipelines too.
report() {
  echo "$1" >>"$work/findings"
}

# Defined symbols with external or weak binding: "group type symbol object".
# Undefined references: "group U symbol object".
for group in "${groups[@]}"; do
  while IFS= read -r object; do
    [ -n "$object" ] || continue
    "$NM" --defined-only "$object" |
      awk -v g="$group" -v o="$object" 'NF == 3 && $2 ~ /^[TDBRWVuiCGS]$/ { print g, $2, $3, o }' \
        >>"$work/defined"
    "$NM" --undefined-only "$object" |
      awk -v g="$group" -v o="$object" '$1 == "U" || $1 == "w" { print g, "U", $2, o }' \
        >>"$work/undefined"
  done <<<"${objects_of[$group]}"
done
touch "$work/defined" "$work/undefined"

# Symbols the compiler itself adds to objects and that carry no level code
# (type descriptions among them: clang's undefined-behaviour checks describe
# every function type they call through: _ZTIF, _ZTSF).
compiler_symbol='^(DW\.ref\.__gxx_personality_v0|__clang_call_terminate|__x86\.get_pc_thunk\..*|_ZT[IS]F.*)$'

# Rule 1: symbols defined in more than one group.
awk -v skip="$compiler_symbol" '$3 !~ skip { print $3, $1 }' "$work/defined" | sort -u |
  awk '{ groups[$1] = groups[$1] " " $2; count[$1]++ }
       END { for (s in count) if (count[s] > 1) print s groups[s] }' | sort >"$work/shared"
while read -r symbol where; do
  report "defined in more than one level (${where// /, }): $symbol"
done <"$work/shared"

# Rule 2: weak symbols of a level outside its namespace.
for group in "${groups[@]}"; do
  [ "$group" != common ] || continue
  ns="${#group}${group}"
  awk -v g="$group" -v ns="$ns" -v skip="$compiler_symbol" '
    $1 == g && $2 ~ /^[WVu]$/ && $3 !~ skip && index($3, "4prim" ns) == 0 &&
      index($3, "4prim6resize" ns) == 0 { print $3, $4 }' "$work/defined" | sort -u |
    while read -r symbol object; do
      report "weak symbol of level $group outside its namespace in ${object##*/}: $symbol"
    done
done

# Rule 3: references from a level to a level ranked above it.
ranks=""
for group in "${groups[@]}"; do ranks+="$group=${rank_of[$group]} "; done
awk -v ranks="$ranks" '
  BEGIN { n = split(ranks, r, " "); for (i = 1; i <= n; i++) { split(r[i], kv, "="); rank[kv[1]] = kv[2] } }
  FNR == NR { if ($1 != "common") owner[$3] = owner[$3] " " $1; next }
  $1 != "common" && ($3 in owner) {
    m = split(owner[$3], o, " ")
    for (i = 1; i <= m; i++) if (rank[o[i]] > rank[$1]) print $1, o[i], $3, $4
  }' "$work/defined" "$work/undefined" | sort -u |
  while read -r group owner symbol object; do
    report "level $group (${object##*/}) calls level $owner: $symbol"
  done

# Rule 4: instructions above a group's set. Mnemonics are read in Intel
# syntax (no size suffixes), after any prefixes, and matched whole.
for group in "${groups[@]}"; do
  isa=${isa_of[$group]}
  [ "$isa" != any ] || continue
  while IFS= read -r object; do
    [ -n "$object" ] || continue
    "$OBJDUMP" -d --no-show-raw-insn -M intel "$object" | awk -v isa="$isa" -v o="${object##*/}" '
      BEGIN {
        split("addsubpd addsubps haddpd haddps hsubpd hsubps lddqu movddup movshdup movsldup " \
              "fisttp monitor mwait", a); for (i in a) cls[a[i]] = "SSE3"
        split("pabsb pabsw pabsd palignr phaddw phaddd phaddsw phsubw phsubd phsubsw " \
              "pmaddubsw pmulhrsw pshufb psignb psignw psignd", a); for (i in a) cls[a[i]] = "SSSE3"
        split("blendpd blendps blendvpd blendvps dppd dpps extractps insertps movntdqa mpsadbw " \
              "packusdw pblendvb pblendw pcmpeqq pextrb pextrd pextrq phminposuw pinsrb pinsrd " \
              "pinsrq pmaxsb pmaxsd pmaxud pmaxuw pminsb pminsd pminud pminuw pmovsxbw pmovsxbd " \
              "pmovsxbq pmovsxwd pmovsxwq pmovsxdq pmovzxbw pmovzxbd pmovzxbq pmovzxwd pmovzxwq " \
              "pmovzxdq pmuldq pmulld ptest roundpd roundps roundsd roundss", a)
        for (i in a) cls[a[i]] = "SSE4.1"
        split("crc32 pcmpestri pcmpestrm pcmpistri pcmpistrm pcmpgtq", a); for (i in a) cls[a[i]] = "SSE4.2"
        # Mnemonics that begin with v but are not vector extensions.
        split("verr verw vmcall vmclear vmfunc vmlaunch vmptrld vmptrst vmread vmresume " \
              "vmwrite vmxoff vmxon vmload vmmcall vmrun vmsave vmgexit", a); for (i in a) notavx[a[i]] = 1
        split("rep repe repz repne repnz lock notrack bnd data16 data32 addr32 cs ds es ss fs gs " \
              "xacquire xrelease rex rex.w rex.r rex.x rex.b", a); for (i in a) prefix[a[i]] = 1
        allowed["sse2"] = 0; allowed["sse3"] = 1; allowed["ssse3"] = 2
        rank["SSE3"] = 1; rank["SSSE3"] = 2; rank["SSE4.1"] = 3; rank["SSE4.2"] = 3; rank["AVX"] = 3
      }
      /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
      /^ *[0-9a-f]+:\t/ {
        n = split($0, field, "\t"); text = field[n]
        m = split(text, word, /[ \t]+/)
        k = 1
        while (k < m && (tolower(word[k]) in prefix || word[k] ~ /^rex/)) k++
        op = tolower(word[k]); operands = substr(text, index(text, word[k]) + length(word[k]))
        c = ""
        if (op in cls) c = cls[op]
        else if (op == "pextrw" && operands ~ /PTR/) c = "SSE4.1"
        else if (op ~ /^v/ && !(op in notavx)) c = "AVX"
        if (c != "" && rank[c] > allowed[isa]) printf "%s %s %s %s\n", c, op, o, fn
      }' | sort | uniq -c | while read -r count class op object fn; do
        report "$class instruction $op ($count x) in ${object} (level $group, up to $isa) at ${fn//[<>:]/}"
      done
  done <<<"${objects_of[$group]}"
done

touch "$work/findings"
findings=$(wc -l <"$work/findings")
c++filt <"$work/findings"
if [ "$findings" -gt 0 ]; then
  echo "level isolation: $findings finding(s)"
  exit 1
fi
echo "level isolation: ${#groups[@]} groups checked, no findings"
