# quivox-ir against the kernel's IR stack: rc-loopback's /dev/lirc0 hands
# every transmission back through the kernel's own protocol decoders, and the
# kernel's encoders make frames for quivox-ir to read. Sourced by /init; see
# there for the table. /data/ir.cases (written by scripts/vm-test with random
# addresses and commands) holds one frame a line:
#   MAKE-ARGUMENT KERNEL-PROTOCOL SCANCODE INFO-PROTOCOL INFO-VARIANT ADDRESS COMMAND EXTENDED
# (an underscore in INFO-PROTOCOL stands for a blank, EXTENDED "-" for none).

modprobe rc-loopback
# rc0's input device, through which keymaps turn scancodes into keys.
modprobe evdev
for decoder in ir-nec-decoder ir-rc5-decoder ir-rc6-decoder ir-jvc-decoder ir-sony-decoder; do
    modprobe "$decoder"
done
echo "+nec +rc-5 +rc-6 +jvc +sony" >/sys/class/rc/rc0/protocols
LIRC=/dev/lirc0
mkdir -p /tmp/ir

# vm-lirc's scancode lines, standard input, as one list: "NEC 0x408,SONY15
# 0x8", or "nothing".
listed() {
    list=$(tr '\n' ',')
    list=${list%,}
    echo "${list:-nothing}"
}

upper() {
    echo "$1" | tr '[:lower:]' '[:upper:]'
}

# The first frame quivox-ir info finds in FILE, as its text report says it.
first_frame() {  # FILE
    quivox-ir info "$1" 2>&1 | sed -n 's/^ *frame 1 *//p' | head -1
}

# Whether FILE's first frame in info --json is PROTOCOL VARIANT ADDRESS
# COMMAND [EXTENDED]; DETAIL says what info found.
frame_is() {  # FILE PROTOCOL VARIANT ADDRESS COMMAND EXTENDED
    json=$(quivox-ir info --json "$1" 2>&1)
    found=$(first_frame "$1")
    DETAIL="${DETAIL}quivox-ir info: ${found:-$(echo "$json" | head -c 200)}"
    protocol=$(echo "$2" | tr _ ' ')
    holds "$json" "\"frames\":[{\"protocol\":\"$protocol\",\"variant\":\"$3\"," || return 1
    holds "$json" "\"address\":$4,\"command\":$5" || return 1
    [ "$6" = - ] || holds "$json" "\"extended\":$6"
}

# quivox-ir make -> LIRC_MODE_PULSE -> the kernel's decoder gives SCANCODE.
check_decode() {  # MAKE KERNEL-PROTOCOL SCANCODE ...
    quivox-ir make "$1" --to mode2 -o /tmp/ir/made.mode2 2>/tmp/ir/err || {
        DETAIL="quivox-ir make $1 failed: $(head -1 /tmp/ir/err)"
        return 1
    }
    want="$(upper "$2") $3"
    got=$(vm-lirc pulse "$LIRC" /tmp/ir/made.mode2 2>&1 | listed)
    DETAIL="kernel decoded: $got (want $want)"
    holds ",$got," ",$want,"
}

# The kernel's encoder -> LIRC_MODE_MODE2 -> quivox-ir info names the frame.
check_encode() {  # MAKE KERNEL-PROTOCOL SCANCODE INFO-PROTOCOL INFO-VARIANT ADDRESS COMMAND EXTENDED
    if ! vm-lirc scancode "$LIRC" "$2" "$3" >/tmp/ir/kernel.mode2 2>/tmp/ir/err; then
        DETAIL="the kernel sent nothing back: $(head -1 /tmp/ir/err)"
        return 1
    fi
    DETAIL="kernel sent $2:$3 as $(grep -c . /tmp/ir/kernel.mode2) durations; "
    frame_is /tmp/ir/kernel.mode2 "$4" "$5" "$6" "$7" "$8"
}

# The kernel's own form of a frame: make PROTOCOL:SCANCODE.
check_make_scancode() {  # KERNEL-PROTOCOL SCANCODE
    quivox-ir make "$1:$2" --to mode2 -o /tmp/ir/made.mode2 2>/tmp/ir/err || {
        DETAIL="quivox-ir make $1:$2 failed: $(head -1 /tmp/ir/err)"
        return 1
    }
    want="$(upper "$1") $2"
    got=$(vm-lirc pulse "$LIRC" /tmp/ir/made.mode2 2>&1 | listed)
    DETAIL="make $1:$2, kernel decoded: $got (want $want)"
    holds ",$got," ",$want,"
}

# info --json gives each frame's kernel scancode.
check_info_scancode() {  # MAKE KERNEL-PROTOCOL SCANCODE
    quivox-ir make "$1" --to mode2 -o /tmp/ir/made.mode2 2>/dev/null
    json=$(quivox-ir info --json /tmp/ir/made.mode2 2>&1)
    scancode=$(echo "$json" | grep -o '"scancode": *"[^"]*"' | head -1)
    DETAIL="info --json of make $1: ${scancode:-no scancode} (want \"$2:$3\")"
    holds "$json" "\"scancode\":\"$2:$3\"" || holds "$json" "\"scancode\": \"$2:$3\""
}

# ir-ctl sends what quivox-ir writes in FORMAT; the kernel decodes it.
check_irctl_send() {  # FORMAT
    quivox-ir make nec:0x04:0x08 --to "$1" -o "/tmp/ir/made.$1" 2>/dev/null
    vm-lirc listen "$LIRC" >/tmp/ir/heard 2>&1 &
    listener=$!
    sleep 0.3
    ir-ctl -d "$LIRC" --send "/tmp/ir/made.$1" >/tmp/ir/said 2>&1
    status=$?
    said=$(head -1 /tmp/ir/said)
    wait "$listener"
    got=$(listed </tmp/ir/heard)
    DETAIL="ir-ctl --send of --to $1: status $status${said:+, said '$said'}; kernel decoded: $got (want NEC 0x408)"
    [ "$status" = 0 ] && holds ",$got," ",NEC 0x408,"
}

# quivox-ir info reads what ir-ctl -r records of the kernel's NEC 0x408.
check_irctl_record() {  # OPTION...
    timeout 10 ir-ctl -d "$LIRC" -r -1 "$@" >/tmp/ir/recorded 2>&1 &
    recorder=$!
    sleep 0.5
    ir-ctl -d "$LIRC" -S nec:0x408
    wait "$recorder"
    DETAIL="ir-ctl -r${1:+ $*} recorded $(wc -w </tmp/ir/recorded) words ('$(head -c 40 /tmp/ir/recorded | tr '\n' ' ')...'); "
    frame_is /tmp/ir/recorded NEC standard 4 8 -
}

# A keymap quivox-ir writes of recordings, loaded with ir-keytable -w: the
# kernel turns each recorded frame, sent again, into its key on rc0's input
# device. (The keymap stays loaded: these cases come last.)
check_keymap() {  # MAKE-ARGUMENT KEY-NAME KEY-CODE
    rm -rf /tmp/ir/keys
    mkdir -p /tmp/ir/keys
    for frame in nec:0x04:0x08/power rc5:0x05:0x0d:0/mute sony12:0x01:0x15/tv; do
        quivox-ir make "${frame%/*}" --to mode2 -o "/tmp/ir/keys/${frame#*/}.mode2" 2>/tmp/ir/err || {
            DETAIL="quivox-ir make ${frame%/*} failed: $(head -1 /tmp/ir/err)"
            return 1
        }
    done
    if ! quivox-ir convert /tmp/ir/keys/*.mode2 --to keymap --remote QUIVOX -o /tmp/ir/keys.toml \
        2>/tmp/ir/err; then
        DETAIL="quivox-ir convert --to keymap failed: $(head -1 /tmp/ir/err)"
        return 1
    fi
    if ! ir-keytable -s rc0 -c -w /tmp/ir/keys.toml >/tmp/ir/keytable 2>&1; then
        DETAIL="ir-keytable -w refused the keymap: $(head -2 /tmp/ir/keytable | tr '\n' ' ')"
        return 1
    fi
    event=$(ls -d /sys/class/rc/rc0/input*/event* 2>/dev/null | head -1)
    if [ -z "$event" ]; then
        DETAIL="rc0 has no input device"
        return 1
    fi
    quivox-ir make "$1" --to mode2 -o /tmp/ir/key.mode2 2>/dev/null
    vm-input "/dev/input/${event##*/}" 1500 >/tmp/ir/events 2>&1 &
    reader=$!
    sleep 0.3
    sent=$(vm-lirc pulse "$LIRC" /tmp/ir/key.mode2 2>&1 | listed)
    wait "$reader"
    keys=$(listed </tmp/ir/events)
    DETAIL="keymap of $(grep -c '= "KEY_' /tmp/ir/keys.toml) keys loaded; $1 decoded as $sent, ${event##*/} reported $keys (want $2: key $3 1)"
    holds ",$keys," ",key $3 1,"
}

CASES=$(
    awk '{ print "decode-" $1, "check_decode", $0 }' /data/ir.cases
    awk '{ print "encode-" $2 ":" $3, "check_encode", $0 }' /data/ir.cases
    awk '{ p = substr($1, 1, index($1, ":") - 1) } !seen[p]++ { print "info-scancode-" p, "check_info_scancode", $0 }' /data/ir.cases
    awk '$1 !~ /^samsung/ && !seen[$2]++ { print "make-scancode-" $2, "check_make_scancode", $2, $3 }' /data/ir.cases
)
CASES="$CASES
ir-ctl-send-mode2       check_irctl_send mode2
ir-ctl-send-ir-ctl      check_irctl_send ir-ctl
ir-ctl-record           check_irctl_record
ir-ctl-record-mode2     check_irctl_record --mode2
keymap-nec              check_keymap nec:0x04:0x08 KEY_POWER 116
keymap-rc5              check_keymap rc5:0x05:0x0d:1 KEY_MUTE 113
keymap-sony             check_keymap sony12:0x01:0x15 KEY_TV 377
"
