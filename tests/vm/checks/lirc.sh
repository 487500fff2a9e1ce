# quivox's lirc backend on rc-loopback's /dev/lirc0: what it sends is decoded
# by the kernel's own protocol decoders, what the kernel's encoder sends is
# recorded and identified by quivox-ir, and the emulated port's virtual clock
# gives the simulated PC's figures. Sourced by /init; see there for the table.

modprobe rc-loopback
for decoder in ir-nec-decoder ir-rc5-decoder ir-rc6-decoder ir-jvc-decoder ir-sony-decoder; do
    modprobe "$decoder"
done
echo "+nec +rc-5 +rc-6 +jvc +sony" >/sys/class/rc/rc0/protocols
LIRC=/dev/lirc0
W=/tmp/lirc
mkdir -p "$W"

# Runs quivox on the lirc backend in $W with ARGS and the answers on stdin.
lirc_quivox() {  # ANSWERS ARG...
    answers=$1
    shift
    (cd "$W" && printf '%b' "$answers" | QUIVOX_PLATFORM=lirc QUIVOX_LIRC_DEVICE=$LIRC quivox "$@" \
        >"$W/out" 2>"$W/err")
}

# Plays FILE with quivox OPTION on the lirc backend while the kernel's
# decoders listen; DETAIL says what they reported.
played_as() {  # OPTION FILE WANT
    vm-lirc listen "$LIRC" >"$W/heard" 2>&1 &
    listener=$!
    sleep 0.3
    lirc_quivox '' "$1" "$2"
    status=$?
    wait "$listener"
    got=$(tr '\n' ',' <"$W/heard")
    DETAIL="quivox $1 $(basename "$2"): status $status$(test -s "$W/err" && echo ", said '$(head -c 160 "$W/err" | tr '\n' ' ')'"); kernel decoded: ${got%,} (want $3)"
    [ "$status" = 0 ] && holds ",$got" ",$3,"
}

# quivox -text of a frame that quivox-ir makes reaches the kernel's decoder.
check_text_playback() {  # MAKE WANT...
    quivox-ir make "$1" -o "$W/made.txt" 2>"$W/err" || {
        DETAIL="quivox-ir make $1 failed: $(head -1 "$W/err")"
        return 1
    }
    shift
    played_as -text "$W/made.txt" "$*"
}

# A binary recording of the simulated PC's built-in remote (NEC 0x04/0x08),
# played on the device; the emitter file and the trace are written too.
check_binary_playback() {
    (cd "$W" && printf '3\nbuiltin.bin\n7\n' | QUIVOX_PLATFORM=sim quivox >/dev/null 2>&1)
    rm -f "$W/emitter.bin" "$W/trace.txt"
    export QUIVOX_SIM_EMITTER="$W/emitter.bin" QUIVOX_SIM_TRACE="$W/trace.txt"
    played_as -binary "$W/builtin.bin" "NEC 0x408"
    ok=$?
    unset QUIVOX_SIM_EMITTER QUIVOX_SIM_TRACE
    [ $ok = 0 ] || return 1
    emitted=$(wc -c <"$W/emitter.bin")
    DETAIL="$DETAIL; emitter file $emitted bytes, trace $(wc -l <"$W/trace.txt") lines"
    cmp -s "$W/emitter.bin" "$W/builtin.bin" && grep -q '^mask$' "$W/trace.txt"
}

# Every duration of a text sample file within 30 us of one of the NEC
# protocol's (units of 562.5 us: a 16-unit leader mark, an 8-unit space, 1
# unit a bit mark and a 0 space, 3 units a 1 space), and 67 of them.
nec_durations_close() {  # FILE
    awk -F'[: ]' '/^[01]:[0-9]+ uSec/ {
            n++; d = $2; best = 1e9
            split("9000 4500 562.5 1687.5", nominal, " ")
            for (i in nominal) { e = d - nominal[i]; if (e < 0) e = -e; if (e < best) best = e }
            if (best > worst) worst = best
        }
        END { printf "%d durations, the farthest %.1f us from the protocol'"'"'s\n", n, worst
              exit !(n == 67 && worst <= 30) }' "$1"
}

# Menu item 5 or 3 waiting while ir-ctl sends NEC 0x408 through the kernel's
# encoder: the file written is that frame.
check_record() {  # ITEM FILE
    rm -f "$W/$2"
    (sleep 1.5; ir-ctl -d "$LIRC" -S nec:0x408) &
    sender=$!
    lirc_quivox "$1\n$2\n7\n"
    wait "$sender"
    DETAIL="item $1: $(grep -o 'Code acquired.*' "$W/out" | head -1); $(head -1 "$W/err"); "
    [ -s "$W/$2" ] || {
        DETAIL="${DETAIL}no file written: $(tail -c 200 "$W/out" | tr '\n' ' ')"
        return 1
    }
    frame_is "$W/$2" NEC standard 4 8 - || return 1
    case "$2" in
        *.txt)
            close=$(nec_durations_close "$W/$2")
            ok=$?
            DETAIL="$DETAIL; $close"
            return $ok
            ;;
    esac
}

# Whether FILE's first frame in info --json is PROTOCOL VARIANT ADDRESS
# COMMAND; DETAIL gets what info found.
frame_is() {  # FILE PROTOCOL VARIANT ADDRESS COMMAND EXTENDED
    json=$(quivox-ir info --json "$1" 2>&1)
    found=$(quivox-ir info "$1" 2>&1 | sed -n 's/^ *frame 1 *//p' | head -1)
    DETAIL="${DETAIL}quivox-ir info: ${found:-$(echo "$json" | head -c 200)}"
    holds "$json" "\"frames\":[{\"protocol\":\"$2\",\"variant\":\"$3\"," &&
        holds "$json" "\"address\":$4,\"command\":$5"
}

# Menu item 1 reads what it reads on the simulated PC.
check_speed() {
    lirc_quivox '1\n'
    lirc=$(sed -n 's/.*Computed CPU Speed: \([0-9]*\).*/\1/p' "$W/out")
    sim=$(cd "$W" && printf '1\n' | QUIVOX_PLATFORM=sim quivox 2>/dev/null |
        sed -n 's/.*Computed CPU Speed: \([0-9]*\).*/\1/p')
    DETAIL="lirc backend ${lirc:-nothing}, simulated PC ${sim:-nothing}"
    [ -n "$lirc" ] && [ "$lirc" = "$sim" ]
}

# Nothing sent: the capture's no-signal message after about 10 s.
check_no_signal() {
    expect_no_signal lirc_quivox
}

# Ctrl-C while a recording waits for the device ends the program within a
# moment (the backend looks every 50 ms), as it does on the parallel port.
check_capture_interrupt() {
    cd "$W" || return 1
    printf '5\n' >answers
    interrupt_after_two_seconds QUIVOX_PLATFORM=lirc QUIVOX_LIRC_DEVICE="$LIRC"
    DETAIL="SIGINT 2 s into the wait for a signal: ended after $TOOK s with status $STATUS"
    [ "$STATUS" = 130 ] && awk -v t="$TOOK" 'BEGIN { exit !(t < 1) }'
}

# Each remedy fits what QUIVOX_LIRC_DEVICE leads to, whatever error the open
# gives: a serial port with no UART behind it (EIO) and a plain file another
# user cannot read are no LIRC devices; rc-loopback's own node, root's alone,
# tells that user to join its group.
check_remedies() {
    chmod 755 "$W"
    quivox-ir make nec:0x04:0x08 -o "$W/remedy.txt" 2>/dev/null
    : >"$W/plain"
    chmod 0 "$W/plain"
    DETAIL=
    failed=0
    for case in "/dev/ttyS1 0 it is not a LIRC device" "$W/plain 1000 it is not a LIRC device" \
        "$LIRC 1000 join the group that owns the device"; do
        # shellcheck disable=SC2086
        set -- $case
        device=$1
        user=$2
        shift 2
        (cd "$W" && QUIVOX_PLATFORM=lirc QUIVOX_LIRC_DEVICE=$device vm-exec -u "$user" quivox \
            -text "$W/remedy.txt" >"$W/out" 2>"$W/err")
        status=$?
        said=$(head -1 "$W/err")
        DETAIL="$DETAIL${DETAIL:+; }$said (status $status)"
        holds "$said" "quivox: cannot use $device: " && holds "$said" "; $*" && [ "$status" = 1 ] ||
            failed=1
    done
    return $failed
}

CASES="
text-nec          check_text_playback nec:0x04:0x08 NEC 0x408
text-rc5          check_text_playback rc5:0x14:0x35:1 RC5 0x1435
text-sony12       check_text_playback sony12:0x01:0x15 SONY12 0x10015
text-jvc          check_text_playback jvc:0x03:0x17 JVC 0x317
binary-playback   check_binary_playback
record-text       check_record 5 recorded.txt
record-binary     check_record 3 recorded.bin
speed             check_speed
no-signal         check_no_signal
capture-interrupt check_capture_interrupt
remedies          check_remedies
"
