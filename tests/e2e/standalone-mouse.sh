#!/usr/bin/env bash
# Plays the standalone program with real X mouse events: drags a slider,
# clicks a switch and holds a key of the drawn keyboard, and checks on the
# screen that the slider and the switch changed, the key shows held and the
# output meter rose. Runs under its own virtual display (xvfb-run) with an
# empty home folder whose ALSA default device is the null device, so the
# program's audio runs without a sound card. The null device takes audio as
# fast as it is made, many times faster than it would play: the switch
# clicked is the infinite loop, so that the held note still sounds when the
# screen is read.
#
#   standalone-mouse.sh PROGRAM [PICTURE_DIR]
set -euo pipefail
program="$1"
pictures="${2:-}"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$0" "$@"
fi

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"

"$program" > "$work/program.log" 2>&1 &
pid=$!

window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Vellumbra$' | head -1)"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"

# The editor (700 x 540 at 100 %) sits at the bottom of the window, inside
# the same border on the left, right and bottom; the title bar is above it.
border=$(( (WIDTH - 700) / 2 ))
left=$(( X + border ))
top=$(( Y + HEIGHT - 540 - border ))

shot() { import -window root "$work/$1.png"; }
pixel() { convert "$work/$1.png" -format "%[fx:int(255*p{$(( left + $2 )),$(( top + $3 ))}.r)],%[fx:int(255*p{$(( left + $2 )),$(( top + $3 ))}.g)],%[fx:int(255*p{$(( left + $2 )),$(( top + $3 ))}.b)]" info:; }
region() { convert "$work/$1.png" -crop "$4x$5+$(( left + $2 ))+$(( top + $3 ))" +repage "$work/$1-$2-$3.png"; md5sum < "$work/$1-$2-$3.png"; }
move() { xdotool mousemove --sync $(( left + $1 )) $(( top + $2 )); }
fail() { echo "FAILED: $*" >&2; [ -n "$pictures" ] && cp "$work"/*.png "$pictures"/ 2>/dev/null; cat "$work/program.log" >&2; exit 1; }

move 10 10
sleep 0.5
shot before

# Drag the sustain slider (x 282, track 127 to 216) from its bottom to its top.
move 282 216
xdotool mousedown 1
for y in 200 180 160 140 127 120; do move 282 "$y"; sleep 0.05; done
xdotool mouseup 1

# Click the infinity glyph: the infinite loop goes on.
move 150 139
xdotool click 1

# Hold middle C of the drawn keyboard (note 60, lower half of its white key).
move 176 490
xdotool mousedown 1
sleep 1.5
shot playing
xdotool mouseup 1
move 10 10
sleep 0.5
shot after

[ -n "$pictures" ] && cp "$work/before.png" "$work/playing.png" "$work/after.png" "$pictures"/

# The sustain thumb now sits at the top of its track (value 1), and its label changed.
[ "$(region before 277 121 11 11)" != "$(region after 277 121 11 11)" ] || fail "the sustain thumb did not move to the top"
[ "$(region before 262 230 40 10)" != "$(region after 262 230 40 10)" ] || fail "the sustain label did not change"

# The infinity glyph is lit.
[ "$(region before 134 130 32 18)" != "$(region after 134 130 32 18)" ] || fail "the infinite-loop switch did not change"

# While the key was held it showed held, and the left output meter rose.
key="$(pixel playing 176 490)"
[ "$key" = "4,207,144" ] || fail "key 60 does not show held: $key"
meter_before="$(pixel before 628 413)"
meter="$(pixel playing 628 413)"
[ "$meter_before" != "4,207,144" ] || fail "the meter was lit before any note"
[ "$meter" = "4,207,144" ] || fail "the output meter did not rise: $meter"

echo "The standalone program answered the mouse: slider, switch, key and meter"
