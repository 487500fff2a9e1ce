# quivox's lirc backend on USB IR devices: vm-usb-ir presents an eHome (MCE)
# transceiver and a Streamzap receiver through FunctionFS on dummy_hcd, the
# kernel's mceusb and streamzap drivers bind to them as to real hardware, and
# the checks run on the /dev/lircN they make: what a device hears is recorded
# by quivox (and by ir-ctl and the kernel's decoders beside it), what quivox
# plays reaches the transceiver's transmit endpoint. Sourced by /init; see
# there for the table.

W=/tmp/usb
mkdir -p "$W"

# The keymaps the drivers ask for are loaded the way a system loads them.
echo /bin/modprobe >/proc/sys/kernel/modprobe
# Two virtual host and device controller pairs, at full speed, as the
# devices are.
modprobe dummy_hcd num=2 is_high_speed=0
modprobe libcomposite
modprobe usb_f_fs
modprobe mceusb
modprobe streamzap
modprobe evdev
for decoder in ir-nec-decoder ir-rc5-decoder; do modprobe "$decoder"; done
grep -q ' /sys/kernel/config ' /proc/mounts || mount -t configfs configfs /sys/kernel/config

# A configfs gadget named after the driver it is for, with one FunctionFS
# function that vm-usb-ir serves from /tmp/DRIVER.
make_gadget() {  # DRIVER VENDOR PRODUCT DESCRIPTION
    gadget=/sys/kernel/config/usb_gadget/$1
    mkdir -p "$gadget/strings/0x409" "$gadget/configs/c.1" "$gadget/functions/ffs.$1" \
        "/tmp/$1" "/dev/ffs-$1"
    echo "$2" >"$gadget/idVendor"
    echo "$3" >"$gadget/idProduct"
    echo 0x0200 >"$gadget/bcdUSB"
    echo "QUIVOX rig" >"$gadget/strings/0x409/manufacturer"
    echo "$4" >"$gadget/strings/0x409/product"
    echo 100 >"$gadget/configs/c.1/MaxPower"
    ln -s "$gadget/functions/ffs.$1" "$gadget/configs/c.1/"
    mount -t functionfs "$1" "/dev/ffs-$1"
    vm-usb-ir "$1" "/dev/ffs-$1" "/tmp/$1" 2>"/tmp/$1/stderr" &
    for _ in $(seq 50); do [ -e "/tmp/$1/ready" ] && break; sleep 0.1; done
}
# A Philips eHome Infrared Transceiver (0471:0815), one of the plain
# second-generation devices of mceusb's table: a wideband receiver that counts
# the carrier, two transmitters, a timeout that can be set.
make_gadget mceusb 0x0471 0x0815 "emulated eHome Infrared Transceiver"
# The Streamzap PC Remote's receiver (0e9c:0000): receive only, 256 us ticks,
# a fixed timeout, no carrier.
make_gadget streamzap 0x0e9c 0x0000 "emulated Streamzap PC Remote Infrared Receiver"

# ---- The devices ----------------------------------------------------------

# The rc device (rcN) that DRIVER made, or nothing.
driver_rc() {  # DRIVER
    for rc in /sys/class/rc/rc*; do
        driver=$(readlink -f "$rc/device/driver" 2>/dev/null)
        [ "${driver##*/}" = "$1" ] && echo "${rc##*/}" && return
    done
}

# Its /dev/lircN, or nothing.
driver_lirc() {  # DRIVER
    rc=$(driver_rc "$1")
    [ -n "$rc" ] || return
    for lirc in /sys/class/rc/"$rc"/lirc*; do
        [ -e "$lirc" ] && [ -e "/dev/${lirc##*/}" ] && echo "/dev/${lirc##*/}" && return
    done
}

# The UDC the device of DRIVER is plugged into.
udc_of() {  # DRIVER
    case "$1" in mceusb) echo dummy_udc.0 ;; *) echo dummy_udc.1 ;; esac
}

# Plugs the device for DRIVER (mceusb unless named) in unless it is, and waits
# for the driver's probe to end (mceusb's last start-up line); LIRC and RC
# then name the device, DEV its emulator's directory.
plugged() {  # [DRIVER]
    driver=${1:-mceusb}
    DEV=/tmp/$driver
    if [ -z "$(driver_lirc "$driver")" ]; then
        probes=$(dmesg | grep -c 'rx sensors')
        udc_of "$driver" >"/sys/kernel/config/usb_gadget/$driver/UDC"
        for _ in $(seq 100); do
            if [ -n "$(driver_lirc "$driver")" ]; then
                [ "$driver" != mceusb ] || [ "$(dmesg | grep -c 'rx sensors')" -gt "$probes" ] && break
            fi
            sleep 0.1
        done
    fi
    LIRC=$(driver_lirc "$driver")
    RC=$(driver_rc "$driver")
    [ -n "$LIRC" ] || {
        DETAIL="${DETAIL}the $driver device did not come up: $(dmesg | tail -3 | tr '\n' ' ')"
        return 1
    }
}

unplug() {  # DRIVER
    echo "" >"/sys/kernel/config/usb_gadget/$1/UDC"
    for _ in $(seq 50); do [ -z "$(driver_lirc "$1")" ] && return; sleep 0.1; done
}

# Has the plugged device's receiver hear FILE (pulse and space lines); with
# "split", the messages that end each of the transceiver's signals go in
# transfers of their own.
device_receives() {  # FILE [split]
    echo "receive $*" >"$DEV/control"
}

# The newest transmission the transceiver took, once it is there after N of
# them.
sent_after() {  # N
    for _ in $(seq 50); do
        [ -e "$DEV/sent-$(($1 + 1))" ] && echo "$DEV/sent-$(($1 + 1))" && return
        sleep 0.1
    done
}
sent_count() {
    count=0
    for sent in "$DEV"/sent-*; do
        case "$sent" in *[0-9]) count=$((count + 1)) ;; esac
    done
    echo "$count"
}

# ---- Signals --------------------------------------------------------------

quivox-ir make nec:0x04:0x08 --to mode2 -o "$W/nec.mode2"
quivox-ir make rc5:0x14:0x35:1 --to mode2 -o "$W/rc5.mode2"
# A held button: the NEC frame and three repeat codes, one every 108 ms.
awk '{ print } $1 == "pulse" || $1 == "space" { total += $2 }
     END { printf "space %d\n", 108000 - total
           for (r = 1; r <= 3; r++) {
               print "pulse 9000"; print "space 2250"; print "pulse 560"
               if (r < 3) print "space 96190" } }' "$W/nec.mode2" >"$W/held.mode2"
quivox-ir make nec:0x408 -o "$W/nec408.txt"

# One duration a line, from pulse/space lines (mode2, ir-ctl) or a text sample
# file's "1:N uSec" lines, up to the first signal's timeout; spaces before the
# first pulse and after the last are left out.
durations() {  # FILE
    tr -d '\r' <"$1" | awk '
        $1 == "pulse" { p = 1; d = $2 } $1 == "space" { p = 0; d = $2 }
        /^[01]:[0-9]+ uSec/ { split($1, f, ":"); p = f[1] == "1"; d = f[2] }
        $1 == "timeout" && n > 0 { exit }
        $1 != "pulse" && $1 != "space" && $0 !~ /^[01]:[0-9]+ uSec/ { next }
        !p && n == 0 { next }
        { v[++n] = d; if (p) last = n }
        END { for (i = 1; i <= last; i++) print v[i] }'
}

# Whether the durations of B are those of A, each within LOW below and HIGH
# above (microseconds, and PERMILLE of the duration more); DETAIL gets how far
# apart they are.
close_to() {  # A B LOW HIGH LABEL [PERMILLE]
    durations "$1" >"$W/a"
    durations "$2" >"$W/b"
    result=$(paste "$W/a" "$W/b" | awk -v low="$3" -v high="$4" -v permille="${6:-0}" '
        NF == 2 { n++; d = $2 - $1; if (d < min || n == 1) min = d; if (d > max || n == 1) max = d
                  more = $1 * permille / 1000
                  if (d < -low - more || d > high + more) bad++ }
        END { printf "%d %d %+d %+d", n, bad, min, max }')
    label=$5
    # shellcheck disable=SC2086
    set -- $result
    DETAIL="$DETAIL; $label: $1 of $(wc -l <"$W/a") durations, $3..$4 us"
    [ "$1" = "$(wc -l <"$W/a")" ] && [ "$1" = "$(wc -l <"$W/b")" ] && [ "$2" = 0 ]
}

# The carrier line of FILE ("carrier N", "CARRIER N"), or nothing.
carrier_of() {  # FILE
    tr -d '\r' <"$1" | awk 'tolower($1) == "carrier" { print $2; exit }'
}

# Whether A and B differ by at most PERCENT of B.
within_percent() {  # A B PERCENT
    awk -v a="$1" -v b="$2" -v p="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(b > 0 && d <= b * p / 100) }'
}

# Whether FILE's first frame in info --json is PROTOCOL VARIANT ADDRESS
# COMMAND; DETAIL gets what info found.
frame_is() {  # FILE PROTOCOL VARIANT ADDRESS COMMAND
    json=$(quivox-ir info --json "$1" 2>&1)
    found=$(quivox-ir info "$1" 2>&1 | sed -n 's/^ *frame 1 *//p' | head -1)
    DETAIL="${DETAIL}info: ${found:-$(echo "$json" | head -c 200)}"
    holds "$json" "\"frames\":[{\"protocol\":\"$2\",\"variant\":\"$3\"," &&
        holds "$json" "\"address\":$4,\"command\":$5"
}

# Runs quivox on the lirc backend in $W with ARGS and the answers on stdin.
usb_quivox() {  # ANSWERS ARG...
    answers=$1
    shift
    (cd "$W" && printf '%b' "$answers" | QUIVOX_PLATFORM=lirc QUIVOX_LIRC_DEVICE=$LIRC quivox "$@" \
        >"$W/out" 2>"$W/err")
}

# ---- Checks ---------------------------------------------------------------

# mceusb binds and takes the device's answers at start-up.
check_probe() {
    plugged || return 1
    registered=$(dmesg | grep -o 'Registered.*' | tail -1)
    ports=$(dmesg | grep -o '[0-9] tx ports.*' | tail -1)
    refused=$(grep -c '^device .. fe$' "$DEV/log")
    DETAIL="$LIRC: '$registered', '$ports'; $refused commands refused (the version-2 ones)"
    holds "$registered" "interface version 1" &&
        [ "$ports" = "2 tx ports (0x3 cabled) and 2 rx sensors (0x1 active)" ]
}

# The features mceusb gives the device, as ir-ctl lists them.
check_features() {
    plugged || return 1
    ir-ctl -d "$LIRC" -f >"$W/features" 2>&1
    DETAIL=$(grep -E 'Resolution|timeout|carrier|transmitter' "$W/features" | sed 's/^ *- //' | tr '\n' ';')
    grep -q 'Resolution 50 microseconds' "$W/features" && grep -q 'Can measure carrier' "$W/features"
}

# Menu item ITEM records what DRIVER's device hears; ir-ctl -r and the
# kernel's decoders (ir-keytable -t) listen at the same time. The recording
# holds the frame; its carrier is the one the device reported, or quivox says
# that it assumes one where the device does not measure it; its durations (a
# binary sample file's as quivox-ir decodes them) are those ir-ctl saw, within
# quivox's own recording error (30 us, as the lirc group bounds it, and the
# 0.1 % of the simulated speed figure), and those are within BOUND of what was
# sent (the device's resolution: mceusb's nearest 50 us sample, streamzap's
# whole 256 us ticks reported as their middle).
check_record() {  # DRIVER ITEM SIGNAL BOUND PROTOCOL VARIANT ADDRESS COMMAND KERNEL-SCANCODE
    plugged "$1" || return 1
    shift
    file=recorded.txt
    if [ "$1" = 3 ]; then file=recorded.bin; fi
    rm -f "$W/$file"
    ir-keytable -s "$RC" -p nec,rc-5 >/dev/null 2>&1
    measures=$(ir-ctl -d "$LIRC" -f 2>&1 | grep -c 'Can measure carrier')
    measure=
    if [ "$measures" != 0 ]; then measure=-m; fi
    # shellcheck disable=SC2086
    timeout 15 stdbuf -oL ir-ctl -d "$LIRC" -r $measure --mode2 >"$W/ir-ctl.mode2" 2>&1 &
    recorder=$!
    timeout 15 stdbuf -oL ir-keytable -s "$RC" -t >"$W/keytable" 2>&1 &
    keytable=$!
    (sleep 1.5; device_receives "$W/$2.mode2") &
    sender=$!
    usb_quivox "$1\n$file\n7\n"
    status=$?
    wait "$sender"
    sleep 0.3
    kill "$recorder" "$keytable" 2>/dev/null
    wait "$recorder" "$keytable"
    DETAIL="item $1: status $status, $(grep -o 'Code acquired.*' "$W/out" | head -1); $(tr '\n' ' ' <"$W/err" | head -c 200); "
    [ -s "$W/$file" ] || {
        DETAIL="${DETAIL}no file written: $(tail -c 200 "$W/out" | tr '\n' ' ')"
        return 1
    }
    frame_is "$W/$file" "$4" "$5" "$6" "$7" || return 1
    decoded=$(grep -o 'protocol([^)]*): scancode = 0x[0-9a-f]*' "$W/keytable" | head -1)
    DETAIL="$DETAIL; ir-keytable: ${decoded:-nothing}"
    holds "$decoded" "scancode = $8" || return 1
    reported=$(carrier_of "$W/ir-ctl.mode2")
    noted=$(sed -n 's/.*measures the carrier: \([0-9]*\) Hz.*/\1/p' "$W/err")
    DETAIL="$DETAIL; carrier reported ${reported:-none}, quivox noted ${noted:-none}"
    if [ "$measures" = 0 ]; then
        [ -z "$reported" ] && grep -q 'does not measure the carrier; assuming 38000 Hz' "$W/err" ||
            return 1
    else
        [ -n "$reported" ] && [ "$noted" = "$reported" ] || return 1
        within_percent "$reported" "$(carrier_of "$W/$2.mode2")" 3 || return 1
    fi
    close_to "$W/$2.mode2" "$W/ir-ctl.mode2" "$3" "$3" "ir-ctl/sent" || return 1
    recorded="$W/$file"
    if [ "$1" = 3 ]; then
        quivox-ir convert "$W/$file" --to mode2 -o "$W/recorded.mode2" 2>/dev/null
        recorded="$W/recorded.mode2"
    fi
    close_to "$W/ir-ctl.mode2" "$recorded" 30 30 "quivox/ir-ctl" 1
}

# The mceusb driver hands a carrier report on only with the next thing it
# hears when the device ends a signal in transfers of its own: the report
# that comes before a recording's first pulse is an earlier signal's (here an
# RC5 frame's at 36 kHz), never the one recorded.
check_record_after_split() {
    plugged || return 1
    ir-ctl -d "$LIRC" -m >/dev/null 2>&1
    device_receives "$W/rc5.mode2" split
    sleep 1
    (sleep 1.5; device_receives "$W/nec.mode2" split) &
    sender=$!
    usb_quivox '5\nsplit.txt\n7\n'
    wait "$sender"
    recorded=$(carrier_of "$W/split.txt")
    DETAIL="$(tr '\n' ' ' <"$W/err" | head -c 200); recorded carrier ${recorded:-none} for 38000"
    within_percent "${recorded:-0}" 38000 3
}

# streamzap's receiver as the driver gives it: 256 us resolution, no carrier
# measured, nothing to send with.
check_streamzap_features() {
    plugged streamzap || return 1
    ir-ctl -d "$LIRC" -f >"$W/features" 2>&1
    DETAIL="$LIRC: $(grep -E 'Resolution|timeout|carrier|send' "$W/features" | sed 's/^ *- //' | tr '\n' ';')"
    grep -q 'Resolution 256 microseconds' "$W/features" && ! grep -q 'Can measure carrier' "$W/features" &&
        ! grep -q 'send raw IR' "$W/features"
}

# A playback on a receive-only device: the claim's one line naming the device
# and why, then the flow's own message, which names it too; the failed
# playback from the command line makes the status 1.
check_cannot_send() {
    plugged streamzap || return 1
    usb_quivox '' -text "$W/nec408.txt"
    status=$?
    DETAIL="status $status: '$(head -1 "$W/err")', then '$(sed -n 2p "$W/err")'"
    [ "$status" = 1 ] && grep -q "^quivox: cannot use $LIRC: it cannot send (LIRC_GET_FEATURES 0x" "$W/err" &&
        grep -qxF "ERROR!  Unable to use the IR device $LIRC!" "$W/err"
}

# A playback reaches the device's transmit endpoint as the durations quivox
# plays, each within the driver's 50 us units (it truncates), at the carrier
# the driver sets for the file's.
check_playback() {  # OPTION FILE PROTOCOL VARIANT ADDRESS COMMAND
    plugged || return 1
    before=$(sent_count)
    usb_quivox '' "$1" "$2"
    status=$?
    sent=$(sent_after "$before")
    DETAIL="quivox $1 $(basename "$2"): status $status$(test -s "$W/err" && echo ", said '$(head -c 160 "$W/err" | tr '\n' ' ')'"); "
    if [ "$status" != 0 ] || [ -z "$sent" ]; then
        DETAIL="${DETAIL}the device took nothing"
        return 1
    fi
    frame_is "$sent" "$3" "$4" "$5" "$6" || return 1
    quivox-ir convert "$2" --to mode2 -o "$W/played.mode2" 2>/dev/null
    # quivox takes a pulse from its first light to its last: up to half a
    # carrier period short (a space as much longer), and a microsecond of
    # rounding; the driver truncates each to its 50 us units.
    half=$((500000 / $(carrier_of "$W/played.mode2") + 1))
    close_to "$W/played.mode2" "$sent" $((50 + half)) "$half" "device/played" || return 1
    DETAIL="$DETAIL; carrier $(carrier_of "$sent") for $(carrier_of "$W/played.mode2")"
    within_percent "$(carrier_of "$sent")" "$(carrier_of "$W/played.mode2")" 2
}

# ir-ctl's send of the kernel's NEC 0x408 reaches the device as quivox's
# playback of make nec:0x408 does.
check_irctl_send() {
    plugged || return 1
    before=$(sent_count)
    usb_quivox '' -text "$W/nec408.txt"
    quivox_sent=$(sent_after "$before")
    ir-ctl -d "$LIRC" -S nec:0x408 >"$W/said" 2>&1
    irctl_sent=$(sent_after "$((before + 1))")
    DETAIL="ir-ctl -S nec:0x408: $(head -1 "$W/said")"
    if [ -z "$quivox_sent" ] || [ -z "$irctl_sent" ]; then
        DETAIL="$DETAIL; the device took ${quivox_sent:-nothing from quivox} and ${irctl_sent:-nothing from ir-ctl}"
        return 1
    fi
    # Two encoders of one frame, each truncated by the driver: apart by its
    # 50 us units and what quivox's pulses lack (see check_playback).
    close_to "$irctl_sent" "$quivox_sent" 64 64 "quivox/ir-ctl" || return 1
    # make's NEC is the field's NEC1 at 38.4 kHz, ir-ctl's the kernel's at
    # 38 kHz: the device's carriers lie 1 % apart.
    DETAIL="$DETAIL; carriers $(carrier_of "$quivox_sent") and $(carrier_of "$irctl_sent")"
    within_percent "$(carrier_of "$quivox_sent")" "$(carrier_of "$irctl_sent")" 2
}

# A transceiver that has hung takes no transmission: the driver's transfer
# to it times out, and the playback is the flow's failure, in the backend's
# line and the flow's own message and never "Completed."; from the command
# line the status is 1.
check_play_refused() {
    plugged || return 1
    echo hold >"$DEV/control"
    usb_quivox '6\nnec408.txt\n7\n'
    menu_said=$(head -1 "$W/err")
    completed=$(grep -c 'Completed\.' "$W/out")
    flow=$(grep -cxF "ERROR!  Unable to use the IR device $LIRC!" "$W/out")
    usb_quivox '' -text "$W/nec408.txt"
    status=$?
    echo release >"$DEV/control"
    DETAIL="menu: '$menu_said', the flow's message $flow time(s), 'Completed.' $completed time(s); -text: status $status, '$(tr '\n' '|' <"$W/err" | head -c 200)'"
    [ "$completed" = 0 ] && [ "$flow" = 1 ] && [ "$status" = 1 ] &&
        holds "$menu_said" "quivox: cannot send on $LIRC: " &&
        grep -qxF "ERROR!  Unable to use the IR device $LIRC!" "$W/err"
}

# Nothing heard: the capture's no-signal message after about 10 s.
check_no_signal() {
    plugged || return 1
    expect_no_signal usb_quivox
}

# Runs quivox with ANSWERS and ARGS, unplugs the device after DELAY seconds
# and plugs it back afterwards: quivox ends within a second and a half of the
# unplugging (it looks for half a second whether the device has gone) with
# one line on standard error and status 1.
unplugged_during() {  # DELAY ANSWERS ARG...
    delay=$1
    shift
    plugged || return 1
    (sleep "$delay"; unplug mceusb) &
    unplugger=$!
    start=$(uptime_now)
    usb_quivox "$@"
    status=$?
    took=$(seconds_since "$start")
    wait "$unplugger"
    lines=$(grep -c . "$W/err")
    DETAIL="status $status after $took s, $lines lines on standard error: '$(tr '\n' '|' <"$W/err" | head -c 240)'"
    plugged || return 1
    [ "$status" = 1 ] && [ "$lines" = 1 ] && awk -v t="$took" -v d="$delay" 'BEGIN { exit !(t < d + 1.5) }'
}

check_unplug_recording() {
    unplugged_during 1.5 '5\nnever.txt\n7\n'
}

# A playback that lasts seconds: a binary file of 160 us flashes played with
# a 20 us sample.
check_unplug_playback() {
    awk 'BEGIN { for (i = 0; i < 15000; i++) printf "\377%c", 0 }' >"$W/flashes.bin"
    QUIVOX_SIM_ACCESS_NS=20000 unplugged_during 1.5 '' -binary "$W/flashes.bin"
}

# No device at all: the claim's one line naming the device, its reason and the
# remedy, then the menu's own error, which names it too; the menu goes on to
# its end.
check_absent() {
    plugged || return 1
    gone=$LIRC
    unplug mceusb
    (cd "$W" && printf '5\n7\n' | QUIVOX_PLATFORM=lirc QUIVOX_LIRC_DEVICE=$gone quivox >"$W/out" 2>"$W/err")
    status=$?
    DETAIL="status $status: '$(head -1 "$W/err")', then '$(grep -o 'ERROR!.*' "$W/out" | head -1)'"
    [ "$status" = 0 ] && [ "$(grep -c . "$W/err")" = 1 ] &&
        grep -q "^quivox: cannot use $gone: No such file or directory; " "$W/err" &&
        grep -qF "ERROR!  Unable to use the IR device $gone!" "$W/out"
}

# A binary recording of the simulated PC's built-in remote (NEC 0x04/0x08).
(cd "$W" && printf '3\nbuiltin.bin\n7\n' | QUIVOX_PLATFORM=sim quivox >/dev/null 2>&1)

CASES="
probe                  check_probe
features               check_features
record-text-nec        check_record mceusb 5 nec 50 NEC standard 4 8 0x408
record-text-rc5        check_record mceusb 5 rc5 50 RC5 standard 20 53 0x1435
record-text-held       check_record mceusb 5 held 50 NEC standard 4 8 0x408
record-binary-nec      check_record mceusb 3 nec 50 NEC standard 4 8 0x408
record-binary-rc5      check_record mceusb 3 rc5 50 RC5 standard 20 53 0x1435
record-binary-held     check_record mceusb 3 held 50 NEC standard 4 8 0x408
record-after-split     check_record_after_split
play-text              check_playback -text $W/nec408.txt NEC standard 4 8
play-binary            check_playback -binary $W/builtin.bin NEC standard 4 8
ir-ctl-send            check_irctl_send
play-refused           check_play_refused
no-signal              check_no_signal
unplug-recording       check_unplug_recording
unplug-playback        check_unplug_playback
absent                 check_absent
streamzap-features     check_streamzap_features
streamzap-record-text  check_record streamzap 5 nec 128 NEC standard 4 8 0x408
streamzap-record-rc5   check_record streamzap 3 rc5 128 RC5 standard 20 53 0x1435
streamzap-cannot-send  check_cannot_send
"
