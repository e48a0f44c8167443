#!/usr/bin/env bash
# A technician's session with the real program, driven from outside as a person would: the
# mouse and the keyboard through xdotool on the test's X display, the simulated converter on
# its pseudo-terminal. It connects, waits for the identity and the live values, changes UDCLOW
# on the Battery page, switches constant-voltage mode on with a typed set point, logs CSV rows
# into a file chosen in the save dialog, reads the error log again and saves it.
#
# Everything is checked through what can be seen from outside: the simulator's frame log (the
# requests, their order and their bytes) and the files written. Every page is photographed
# into the artefact folder, with the frame log and the two saved files beside the pictures.
#
# Usage: TechnicianSession.sh <korvant> <korvant-sim> <ChooseFile.sh> <artefact folder>
#
# Widget positions are the window's own coordinates from the page sources: the panel on top
# (Connection.hpp, scaled from its 790-pixel design frame to 680 pixels), the tab row at
# y 220 to 250 (each tab's centre is found on the screen), and the pages from (15, 260).
set -u
korvant=$1
simulator=$2
chooser=$3
artefacts=$4

if [ -z "${DISPLAY:-}" ]; then
  echo "needs an X display"
  exit 77 # skipped
fi
for tool in xdotool import; do
  if ! command -v "$tool" >/dev/null; then
    echo "needs $tool (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

manufacturer='Vetla Energy'
model='VX-5000'
serial='SN0001234'
# Pinned live values, so that every CSV row is known: AC power -200 W, DC voltage 397.1 V,
# operating state 11, temperature 23.5 degrees, AC voltage 231.4 V on every phase (the box
# shows one phase, which depends on which readings are in), energy 65536 Wh and the time
# counter at 1 h 2 min 5 s.
pins=(--pin '14=65336' --pin '26=3971' --pin '33=11' --pin '30=201' --pin '10=2314' --pin '11=2314'
  --pin '12=2314' --pin '24=1,0' --pin '60=0,3725')
csvHeader='Time;;AC Power;;DC Voltage;;Op.State;;Temp;;AC Voltage;;Energy;;'
pinnedFields=('01h:02m:05s' '' '-200' 'W' '397.1' 'V' '11' '' '23.5' $'\xC2\xB0C' '231.4' 'V' '65536' 'Wh')

work=$(mktemp -d)
simlog=$work/frames.log
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/frames.log "$artefacts"/*.csv "$artefacts"/*.txt

simulatorPid=
korvantPid=
window=
finish() {
  exec 3>&- 2>/dev/null
  for pid in $korvantPid $simulatorPid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  cp "$simlog" "$artefacts/" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL: $*"
  # import waits for a window that is gone, so only while the program runs, and bounded.
  if [ -n "$window" ] && [ -n "$korvantPid" ] && kill -0 "$korvantPid" 2>/dev/null; then
    timeout 20 import -window "$window" "$artefacts/failure.png" 2>/dev/null
  fi
  echo "frames: $artefacts/frames.log, pictures: $artefacts"
  exit 1
}

# Runs the command every 0.1 s until it succeeds, for at most $1 seconds. The command is run
# anew each time, so it must be a command or function, not an expanded value.
waitFor() {
  local bound=$1
  shift
  local end=$((SECONDS + bound))
  until "$@"; do
    if [ "$SECONDS" -ge "$end" ]; then
      return 1
    fi
    sleep 0.1
  done
}

# --- Frames ---------------------------------------------------------------------------------

# The Modbus CRC of the hex bytes given, as its two bytes in line order.
crc() {
  local value=0xFFFF byte
  for byte in "$@"; do
    value=$((value ^ 16#$byte))
    for _ in 1 2 3 4 5 6 7 8; do
      if ((value & 1)); then
        value=$(((value >> 1) ^ 0xA001))
      else
        value=$((value >> 1))
      fi
    done
  done
  printf '%02X %02X' $((value & 0xFF)) $((value >> 8))
}

# A logged line as the simulator writes it, without the time: "RX" (a request it received) or
# "TX" (its answer), then the bytes with their CRC.
request() { echo "RX $* $(crc "$@")"; }
answer() { echo "TX $* $(crc "$@")"; }

# The answer to a read of a text register: 32 bytes, the text, then zeros.
textAnswer() {
  local text=$1 index bytes=(01 03 20)
  for ((index = 0; index < 32; ++index)); do
    if [ "$index" -lt "${#text}" ]; then
      bytes+=("$(printf '%02X' "'${text:index:1}")")
    else
      bytes+=(00)
    fi
  done
  answer "${bytes[@]}"
}

# Every complete line of the frame log as "RX|TX bytes", oldest first. A line still being
# written is left out, and so are frames the simulator dropped (those carry a note in brackets).
frames() {
  local lines
  lines=$(grep -c '' "$simlog" 2>/dev/null) || lines=0
  if [ -s "$simlog" ] && [ -n "$(tail -c 1 "$simlog")" ]; then
    lines=$((lines - 1))
  fi
  head -n "$lines" "$simlog" | awk '$NF !~ /\)$/ { line = $3; for (i = 4; i <= NF; i++) line = line " " $i; print line }'
}

count() { frames | grep -cxF "$1"; }
# Whether the request was logged at least $1 times.
loggedAtLeast() { [ "$(count "$2")" -ge "$1" ]; }
# Whether the file has at least $2 complete lines.
linesAtLeast() { [ "$(wc -l <"$1")" -ge "$2" ]; }
# Line numbers (in frames) of a logged line.
linesOf() { frames | grep -nxF "$1" | cut -d: -f1; }
# Whether the request was answered with exactly this answer (at any of its times).
answeredWith() { frames | grep -A1 -xF "$1" | grep -qxF "$2"; }
# Whether the request, asked after frame line $3, got an answer that starts with $2.
answeredAfter() { frames | tail -n +"$(($3 + 1))" | grep -A1 -xF "$1" | grep -q "^$2"; }

# The simulator logs each answer in the same turn of its loop as it sends it, before it reads
# the next control line: its reply to "status" proves the log complete up to now.
statusRepliesAbove() { [ "$(grep -c '^status:' "$work/simulator.out")" -gt "$1" ]; }
logComplete() {
  local before
  before=$(grep -c '^status:' "$work/simulator.out")
  echo status >&3
  waitFor 10 statusRepliesAbove "$before"
}

# --- The window -----------------------------------------------------------------------------

# Gives the window the keyboard focus, which nothing else does without a window manager; only
# when it does not have it, so that the toolkit's own focus stays where the last click put it.
focusWindow() {
  if [ "$(xdotool getwindowfocus 2>/dev/null)" != "$window" ]; then
    xdotool windowfocus --sync "$window"
  fi
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# Clicks into a text field, empties it and types the text.
typeInto() {
  focusWindow
  click "$1" "$2"
  xdotool key End
  xdotool key --repeat 16 --delay 5 BackSpace
  xdotool type --delay 10 "$3"
}

# The centres of the tabs, left to right, found on the screen: the tab row's pixels at y 244,
# where every tab is a run of pixels that differ from the window's background at x 2. The
# widths of the tabs follow their labels, so they are not taken from the sources.
tabCentres() {
  timeout 20 import -window "$window" -crop 690x1+0+244 +repage "$work/tabs.txt" 2>/dev/null || return
  awk 'NR > 1 {
    split($1, point, ",")
    x = point[1] + 0
    for (i = 2; i <= NF; ++i) if ($i ~ /^#/) { colour = $i; break }
    if (x == 2) background = colour
    if (x < 10) next
    inside = colour != background
    if (inside && !was) start = x
    if (!inside && was) print int((start + x - 1) / 2)
    was = inside
  }' "$work/tabs.txt"
}

# The tabs: Values, Statices, Commands, Error, then the device's parameter page.
showPage() {
  local centres
  mapfile -t centres < <(tabCentres)
  [ "${#centres[@]}" -gt "$1" ] || fail "no tab $1 in the tab row (found ${#centres[@]} tabs)"
  focusWindow
  click "${centres[$1]}" 235
}

# A picture of the window. The wait is for the drawing only; nothing is concluded from it.
photograph() {
  sleep 0.5
  timeout 20 import -window "$window" "$artefacts/$1.png" || fail "no picture of the $1 page"
}

dialogTitle='(Choose csv logging file|Save error log)'
dialogOpen() { xdotool search --onlyvisible --name "^$dialogTitle\$" >/dev/null 2>&1; }

# Presses a button that opens the save dialog and answers the dialog with ChooseFile.sh. The
# button may show a moment after the frame that makes it appear is logged: press again while
# no dialog opens.
saveThrough() {
  local page=$1 x=$2 y=$3 attempt
  shift 3
  for attempt in 1 2 3 4 5; do
    showPage "$page"
    click "$x" "$y"
    if waitFor 5 dialogOpen; then
      "$chooser" "$@" || fail "the save dialog did not take the answer '$*'"
      return 0
    fi
  done
  fail "no save dialog opened"
}

# Shows the page and runs the action there until the request shows in the frame log for the
# given number of times. An attempt that came to nothing is said in the output, with a
# picture of what the window showed, and made again; what it would have sent twice the final
# checks find.
actUntilLogged() {
  local page=$1 times=$2 frame=$3 name=$4 action=$5 attempt
  for attempt in 1 2 3; do
    showPage "$page"
    "$action"
    if waitFor 5 loggedAtLeast "$times" "$frame"; then
      return 0
    fi
    echo "no $name request after attempt $attempt; trying again"
    photograph "retry-$name-$attempt"
  done
  fail "no $name request"
}

# --- The session ----------------------------------------------------------------------------

started=$SECONDS
mkfifo "$work/control"
"$simulator" --type 82 --manufacturer "$manufacturer" --model "$model" --serial "$serial" "${pins[@]}" \
  --log "$simlog" <"$work/control" >"$work/simulator.out" 2>&1 &
simulatorPid=$!
exec 3>"$work/control"
waitFor 10 linesAtLeast "$work/simulator.out" 1 || fail "the simulator did not report its port"
port=$(head -n 1 "$work/simulator.out")
echo "simulator on $port"

# Its own home, so that the save dialog's list of recent files and the remembered settings stay in
# the test's folder.
mkdir -p "$work/home/.local/share"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config "$korvant" &
korvantPid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Korvant$' | head -n 1)
[ -n "$window" ] || fail "no window titled Korvant appeared"

# Connect at the simulator's address 1, the automatic search switched off.
typeInto 70 45 "$port"
click 604 45 # auto
typeInto 660 45 1
click 174 45 # Connect

readManufacturer=$(request 01 03 9C 44 00 10)
readModel=$(request 01 03 9C 54 00 10)
readSerial=$(request 01 03 9C 74 00 10)
readErrorLog=$(request 01 40 01 01)
identified() { answeredWith "$readSerial" "$(textAnswer "$serial")"; }
waitFor 30 identified || fail "no identification"
# The error log is the last of the poll entries: once it is answered, every entry was asked.
waitFor 60 answeredAfter "$readErrorLog" "TX 01 40 " 0 || fail "the poll never reached the error log"
logComplete || fail "the simulator does not answer on its control input"
echo "identified and polled after $((SECONDS - started)) s"

# The identification comes first: the three texts in order (a read whose answer was lost
# starts it again from the manufacturer).
identification=$(frames | grep '^RX' | awk -v m="$readManufacturer" -v o="$readModel" -v s="$readSerial" \
  '$0 != m && $0 != o && $0 != s { exit } { print }')
if [ "$(head -n 1 <<<"$identification")" != "$readManufacturer" ] ||
  [ "$(tail -n 3 <<<"$identification" | tr '\n' '|')" != "$readManufacturer|$readModel|$readSerial|" ]; then
  fail "the first requests are not the identification: $identification"
fi
answeredWith "$readManufacturer" "$(textAnswer "$manufacturer")" || fail "manufacturer not answered"
answeredWith "$readModel" "$(textAnswer "$model")" || fail "model not answered"
showPage 1
photograph statices

# Battery page: UDCLOW (read id 50 at 0x9D69, written through id 120 at 0x9DD7) becomes 12.3 V.
readUdclow=$(request 01 03 9D 69 00 01)
writeUdclow=$(request 01 10 9D D7 00 01 02 00 7B)
waitFor 30 answeredAfter "$readUdclow" "TX 01 03 02" 0 || fail "UDCLOW was never read"
editUdclow() {
  typeInto 60 301 12.3
  xdotool key Return
  click 166 301 # the send arrow, in the place of the unit
}
actUntilLogged 4 1 "$writeUdclow" "UDCLOW write" editUdclow
waitFor 5 answeredWith "$writeUdclow" "$(answer 01 10 9D D7 00 01)" || fail "the write of UDCLOW was not acknowledged"
writeLine=$(linesOf "$writeUdclow" | head -n 1)
waitFor 20 answeredAfter "$readUdclow" "$(answer 01 03 02 00 7B)" "$writeLine" ||
  fail "UDCLOW was not read back as 123 after the write"
photograph battery

# Commands page: CV mode on at a typed 48.5 V (485 tenths, 0x01E5).
cvModeOn=$(request 01 38 02 01 E5)
readEvent3=$(request 01 03 9C B2 00 02)
cvModeOnAt485() {
  focusWindow
  click 195 327 # CV Mode: On
  typeInto 310 327 48.5
  xdotool key Return
  click 395 327 # its send arrow
}
actUntilLogged 2 1 "$cvModeOn" "CV-mode" cvModeOnAt485
waitFor 10 answeredWith "$cvModeOn" "$(answer 01 38 01 01)" || fail "no CV-mode command, or not done"
commandLine=$(linesOf "$cvModeOn" | head -n 1)
# The CV MODE lamp follows the next read of the third event word.
waitFor 20 answeredAfter "$readEvent3" "TX 01 03 04" "$commandLine" ||
  fail "the event words were not read again after the command"
photograph commands

# Values page: CSV rows every 3 s into a file typed into the save dialog.
csv=$work/technician.csv
showPage 0
photograph values
saveThrough 0 598 737 type "$csv"
[ -f "$csv" ] || fail "no CSV file at $csv"
fullRow() { grep -qxF "$(printf '%s;' "${pinnedFields[@]}")" "$csv"; }
waitFor 30 fullRow || fail "no CSV row with every pinned value: $(cat "$csv")"
photograph values-logging
focusWindow
click 598 737 # End csv Logging
# Stopped: no row comes within more than a period.
sleep 0.5
rows=$(wc -l <"$csv")
sleep 4
[ "$(wc -l <"$csv")" -eq "$rows" ] || fail "rows still come after End csv Logging"
cp "$csv" "$artefacts/"

# Error page: read the log again, then save it under the proposed name.
# Read once at the start and kept: only the button asks again.
errorLogReads=$(count "$readErrorLog")
readErrorLogAgain() {
  focusWindow
  click 598 282 # Read Error Log
}
actUntilLogged 3 $((errorLogReads + 1)) "$readErrorLog" "error-log" readErrorLogAgain
errorLogLine=$(linesOf "$readErrorLog" | tail -n 1)
waitFor 10 answeredAfter "$readErrorLog" "TX 01 40 " "$((errorLogLine - 1))" ||
  fail "the second error-log request was not answered"
errorAnswer=$(frames | sed -n "$((errorLogLine + 1))p")
photograph error
mkdir "$work/errors"
saveThrough 3 598 737 keep-name "$work/errors"

# The end. While connected, Escape leaves the window open (a key meant for a field must not end
# the session); after Disconnect it ends the program with exit code 0.
korvantEnded() { ! kill -0 "$korvantPid" 2>/dev/null; }
focusWindow 2>/dev/null
xdotool key Escape 2>/dev/null
! waitFor 1 korvantEnded || fail "Escape ended the program while connected"
click 268 45 # Disconnect
status=
for _ in $(seq 20); do
  focusWindow 2>/dev/null
  xdotool key Escape 2>/dev/null
  if waitFor 1 korvantEnded; then
    wait "$korvantPid"
    status=$?
    korvantPid=
    break
  fi
done
[ "$status" = 0 ] || fail "the program did not end with exit code 0 on Escape (${status:-still running})"
logComplete || fail "the simulator does not answer on its control input"
echo "session done after $((SECONDS - started)) s"

# --- What the outside saw -------------------------------------------------------------------

# Every request went to address 1; one parameter write and one command, nothing else that
# changes the device.
requests=$(frames | grep '^RX')
others=$(grep -v '^RX 01 ' <<<"$requests")
[ -z "$others" ] || fail "requests to other addresses: $others"
[ "$(grep -c '^RX 01 10 ' <<<"$requests")" -eq 1 ] || fail "not exactly one write: $(grep '^RX 01 10 ' <<<"$requests")"
commands=$(grep -E '^RX 01 (34|35|36|37|38|39|3B|3F|44) ' <<<"$requests")
[ "$commands" = "$cvModeOn" ] || fail "commands sent: $commands"
# In the order the technician asked for them.
idLine=$(linesOf "$readSerial" | head -n 1)
if [ "$idLine" -gt "$writeLine" ] || [ "$writeLine" -gt "$commandLine" ] || [ "$commandLine" -gt "$errorLogLine" ]; then
  fail "out of order: identification $idLine, write $writeLine, command $commandLine, error log $errorLogLine"
fi

# The CSV file: its header, then rows of the pinned values. A value may be empty in a row:
# starting the log shortens how long a reading stays valid to the log's period, so readings
# older than that are dropped and the first row can come before they are read again.
mapfile -t lines <"$csv"
[ "${lines[0]}" = "$csvHeader" ] || fail "CSV header: ${lines[0]}"
[ "${#lines[@]}" -ge 2 ] || fail "no CSV rows"
for row in "${lines[@]:1}"; do
  IFS=';' read -r -a fields <<<"$row"
  if [ "${#fields[@]}" -ne 14 ] || [ "${row: -1}" != ';' ]; then
    fail "CSV row not of 14 fields: $row"
  fi
  for index in "${!fields[@]}"; do
    if [ -n "${fields[index]}" ] && [ "${fields[index]}" != "${pinnedFields[index]}" ]; then
      fail "CSV row field $index is '${fields[index]}', the simulator had '${pinnedFields[index]}': $row"
    fi
  done
done
echo "CSV: header and $((${#lines[@]} - 1)) rows"

# The error log: one file under the proposed name, its text laid out from the words the
# simulator sent in its last answer.
mapfile -t saved < <(ls "$work/errors")
[ "${#saved[@]}" -eq 1 ] || fail "saved error logs: ${saved[*]}"
name=${saved[0]}
pattern="^Error-$model-$serial-([0-9]{4}-[0-9]{2}-[0-9]{2})_([0-9]{2})h_([0-9]{2})m_([0-9]{2})s\\.txt\$"
[[ $name =~ $pattern ]] || fail "error log saved as $name"
stamp="${BASH_REMATCH[1]}_${BASH_REMATCH[2]}:${BASH_REMATCH[3]}:${BASH_REMATCH[4]}"
read -r -a answerBytes <<<"$errorAnswer"
names=(AC_Max AC_Min DC_Max DC_Min Freq_Max Freq_Min OT1 OT2 OT3 OT4-UACDIFF OT5_CURENSENS COM-error Grid-OFF
  Ext.P.Red Rds_off Over_Current High_Pac_REL SDLATCH AVERAGE OVERHEAT)
{
  printf '%s-%s\n\n%s\n\n' "$model" "$serial" "$stamp"
  for row in 0 1 2 3 4; do
    for column in 0 1 2 3; do
      index=$((column * 5 + row))
      # answerBytes: TX, address, function, byte count, then the words high byte first.
      word=$((16#${answerBytes[4 + 2 * index]}${answerBytes[5 + 2 * index]}))
      if [ "$word" -eq 65535 ]; then
        value='----'
      else
        value=$word
      fi
      printf '%-15s: %5s' "${names[index]}" "$value"
      if [ "$column" -eq 3 ] && [ "$row" -lt 4 ]; then
        printf '\n'
      else
        printf '     '
      fi
    done
  done
  printf '\n'
} >"$work/expected-error-log.txt"
cp "$work/errors/$name" "$artefacts/"
cmp -s "$work/expected-error-log.txt" "$work/errors/$name" ||
  fail "error log text differs: $(diff "$work/expected-error-log.txt" "$work/errors/$name")"
echo "error log: $name as the simulator's answer says"

echo "passed in $((SECONDS - started)) s"
