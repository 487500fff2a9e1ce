# The ppdev backend on the real parport_pc and ppdev drivers, two emulated
# ISA ports (0x378 and 0x278). Sourced by /init; see there for the table.

modprobe parport_pc
modprobe ppdev

# The devices by base address: the kernel numbers the ports in the order it
# finds them.
LPT1_DEV='' LPT2_DEV='' PORTS=''
for dir in /proc/sys/dev/parport/parport*; do
    [ -e "$dir/base-addr" ] || continue
    # One read: the kernel answers a read at an offset past 0 with nothing,
    # and the shell's read takes a byte at a time.
    base=$(cat "$dir/base-addr")
    base=${base%%[!0-9]*}
    port=/dev/${dir##*/}
    PORTS="$PORTS ${dir##*/} $(printf 0x%x "$base"),"
    case "$base" in
        888) LPT1_DEV=$port ;;
        632) LPT2_DEV=$port ;;
    esac
done
export QUIVOX_PLATFORM=ppdev QUIVOX_PARPORT1="$LPT1_DEV" QUIVOX_PARPORT2="$LPT2_DEV"

# Where a run of quivox keeps its files; a fresh copy of /data.
fresh_dir() {  # NAME
    rm -rf "/tmp/run/$1"
    mkdir -p "/tmp/run/$1"
    cp /data/* "/tmp/run/$1/"
    cd "/tmp/run/$1" || return 1
}

# The data register of DEVICE as another program finds it: "0x00" when the
# port is free, else what stopped the claim ("busy", "refused: ...").
port_state() {  # DEVICE
    vm-port "$1" read
}

# The data register at ADDRESS as the hardware holds it, claimed or not
# (through /dev/port, as root).
register() {  # ADDRESS
    value=$(dd if=/dev/port bs=1 skip=$(($1)) count=1 2>/dev/null | od -An -tx1 | tr -d ' \n')
    echo "0x${value:-??}"
}

# ---- Traced runs ------------------------------------------------------------

# Looks up row NAME of ppdev.traced, goes to a fresh directory and writes the
# begin marker; trace_run then runs it, trace_end writes the end marker. The
# markers are 0x80 and 0x40 plus the row's line number.
trace_begin() {  # NAME
    row=$(grep -n "^$1 " /checks/ppdev.traced)
    line=${row%%:*}
    set -f
    # shellcheck disable=SC2086
    set -- ${row#*:}
    set +f
    T_NAME=$1 T_LPT=$2 T_ANSWERS=$3
    shift 3
    T_ARGS="$*"
    T_DEV=$LPT1_DEV
    if [ "$T_LPT" = 2 ]; then T_DEV=$LPT2_DEV; fi
    T_BEGIN=$(printf %02x $((0x80 + line)))
    T_END=$(printf %02x $((0x40 + line)))
    fresh_dir "$T_NAME"
    vm-port "$T_DEV" write "0x$T_BEGIN" >/dev/null
}
trace_run() {
    # shellcheck disable=SC2086
    if [ "$T_ANSWERS" = - ]; then
        quivox $T_ARGS </dev/null
    else
        printf '%b' "$T_ANSWERS" | quivox $T_ARGS
    fi
}
trace_end() {
    vm-port "$T_DEV" write "0x$T_END" >/dev/null
    echo "VMTRACE $T_NAME $T_LPT $T_ANSWERS $T_BEGIN $T_END"
}

# ---- The checks ---------------------------------------------------------------

check_ports() {
    DETAIL="found:${PORTS%,}; LPT1 ${LPT1_DEV:-none}, LPT2 ${LPT2_DEV:-none}"
    [ -n "$LPT1_DEV" ] && [ -n "$LPT2_DEV" ]
}

# With QUIVOX_PARPORT1 and QUIVOX_PARPORT2 unset, -lptN reaches the port at
# the base address of LPTN, whatever the kernel's numbering.
check_default_device() {  # 1|2
    want=$LPT1_DEV other=$LPT2_DEV
    if [ "$1" = 2 ]; then want=$LPT2_DEV other=$LPT1_DEV; fi
    vm-port "$want" write 0x55 >/dev/null
    vm-port "$other" write 0x55 >/dev/null
    fresh_dir "default-$1"
    env -u QUIVOX_PARPORT1 -u QUIVOX_PARPORT2 quivox "-lpt$1" -binary pattern.bin >out 2>&1
    got_want=$(port_state "$want") got_other=$(port_state "$other")
    DETAIL="after -lpt$1 with the default devices: $want (LPT$1) $got_want, $other $got_other"
    [ "$got_want" = 0x00 ] && [ "$got_other" = 0x55 ]
}

check_calibrate() {
    trace_begin calibrate
    trace_run >out 2>&1
    status=$?
    after=$(port_state "$T_DEV")
    trace_end
    computed=$(sed -n 's/.*Computed CPU Speed: \([0-9]*\).*/\1/p' out | head -1)
    saved=$(tr -d '\r' <QUIVOX.INI 2>/dev/null | sed -n 's/^SPEED = //p')
    DETAIL="computed ${computed:-nothing}, saved ${saved:-nothing}, exit $status, port $after afterwards"
    [ -n "$computed" ] && [ "$computed" = "$saved" ] && [ "$status" = 0 ] && [ "$after" = 0x00 ]
}

check_play() {  # TRACED-NAME
    trace_begin "$1"
    trace_run >out 2>&1
    status=$?
    after=$(port_state "$T_DEV")
    trace_end
    DETAIL="quivox $T_ARGS: exit $status, port $after afterwards"
    if [ -s out ]; then DETAIL="$DETAIL; said: $(head -c 200 out | tr '\n' ' ')"; fi
    [ "$status" = 0 ] && [ "$after" = 0x00 ] && ! grep -q ERROR out
}

# -lpt2 leaves the first port alone.
check_lpt2_only() {
    vm-port "$LPT1_DEV" write 0x5a >/dev/null
    check_play play-lpt2 || return 1
    first=$(port_state "$LPT1_DEV")
    DETAIL="$DETAIL; 0x378 holds $first (0x5a written before)"
    [ "$first" = 0x5a ]
}

# The emulated receiver is always dark: a capture waits for light and gives
# up. Meanwhile the port is held exclusively: another claim and a second
# quivox are turned away.
check_capture() {
    trace_begin capture
    start=$(uptime_now)
    trace_run >out 2>&1 &
    pid=$!
    sleep 2
    other=$(vm-port "$T_DEV" claim)
    cd /tmp/run && mkdir -p second && cd second || return 1
    quivox -binary /data/empty.bin >second.out 2>&1
    second=$(grep '^quivox:' second.out | head -1)
    cd "/tmp/run/$T_NAME" || return 1
    wait "$pid"
    status=$?
    took=$(seconds_since "$start")
    after=$(port_state "$T_DEV")
    trace_end
    said=$(grep -o 'ERROR!.*' out | head -1)
    DETAIL="after $took s: '${said:-no error}', exit $status; while waiting another claim: $other, a second quivox: '${second:-nothing}'; port $after afterwards"
    [ "$said" = "ERROR!  No signal from the receiver!" ] && [ "$status" = 0 ] &&
        [ "$after" = 0x00 ] && [ "$other" != free ] && [ -n "$second" ]
}

# Ctrl-C while a capture waits ends it within a moment, the port left at 0.
check_capture_interrupt() {
    fresh_dir capture-interrupt
    printf 'SPEED = 25584\r\nLPT = 2\r\n' >QUIVOX.INI
    printf '3\n' >answers
    interrupt_after_two_seconds
    after=$(port_state "$LPT2_DEV")
    DETAIL="SIGINT 2 s into the wait: ended after $TOOK s with status $STATUS, port $after afterwards"
    [ "$STATUS" = 130 ] && [ "$after" = 0x00 ] &&
        awk -v t="$TOOK" 'BEGIN { exit !(t < 2) }'
}

# A playback of a lit file, long enough to be hit by a signal: 40 plays of
# 3000 bytes of 0xFF (a signal that ends the program takes effect at the end
# of a play), or one of 29999 (longer than a second here).
start_lit_playback() {  # SIGNAL [FILE]
    fresh_dir "signal-$1"
    if [ -n "$2" ]; then
        set -- -binary "$2"
    else
        set --
        i=0
        while [ $i -lt 40 ]; do
            set -- "$@" -binary lit.bin
            i=$((i + 1))
        done
    fi
    vm-exec -g quivox "$@" >out 2>&1 &
    PID=$!
    sleep 0.5
}

signal_number() {  # NAME
    kill -l "$1"
}

# A signal that ends the program leaves the port at 0 and free.
check_signal() {  # SIGNAL
    start_lit_playback "$1"
    kill -"$1" "$PID"
    wait "$PID"
    status=$?
    after=$(port_state "$LPT1_DEV")
    expected=$((128 + $(signal_number "$1")))
    DETAIL="SIG$1 0.5 s into a playback: status $status (killed by the signal: $expected), port $after afterwards"
    [ "$status" = "$expected" ] && [ "$after" = 0x00 ]
}

# A stop leaves the data register at 0; the playback goes on after SIGCONT.
check_stop() {  # SIGNAL
    start_lit_playback "$1"
    kill -"$1" "$PID"
    sleep 1
    state=$(awk '{ print $3 }' "/proc/$PID/stat" 2>/dev/null)
    stopped=$(register 0x378)
    claim=$(vm-port "$LPT1_DEV" claim)
    kill -CONT "$PID"
    sleep 1
    state_after=$(awk '{ print $3 }' "/proc/$PID/stat" 2>/dev/null)
    kill -TERM "$PID"
    wait "$PID"
    after=$(port_state "$LPT1_DEV")
    DETAIL="SIG$1 0.5 s into a playback: state ${state:-gone}, data register $stopped while stopped (another claim: $claim); after SIGCONT state ${state_after:-gone}; after SIGTERM port $after"
    [ "$state" = T ] && [ "$stopped" = 0x00 ] && [ "$state_after" != T ] && [ "$after" = 0x00 ]
}

# SIGKILL cannot be caught: the port may stay lit, until the next start of
# the program claims it and sets it to 0.
check_kill() {
    start_lit_playback KILL lit-long.bin
    kill -KILL "$PID"
    wait "$PID"
    left=$(port_state "$LPT1_DEV")
    quivox -binary empty.bin >out 2>&1
    after=$(port_state "$LPT1_DEV")
    DETAIL="after SIGKILL the port held $left; after the next quivox $after"
    [ "$after" = 0x00 ]
}

# What quivox says about a port it cannot have; the flow's message follows
# (on standard error for a playback from the command line) and the failed
# playback makes the exit status 1.
expect_refusal() {  # EXPECTED-LINE COMMAND...
    expected=$1
    shift
    fresh_dir refusal
    "$@" >out 2>err
    status=$?
    said=$(head -1 err)
    flow=$(cat out err | grep -o 'ERROR!.*' | head -1)
    DETAIL="status $status, said '$said', then '$flow'"
    [ "$status" = 1 ] && [ "$said" = "$expected" ] &&
        [ "$flow" = "ERROR!  Unable to use the parallel port!" ]
}

check_busy() {
    vm-port "$LPT1_DEV" hold 5 >/tmp/hold &
    holder=$!
    while ! grep -q held /tmp/hold 2>/dev/null; do sleep 0.1; done
    expect_refusal "quivox: cannot use $LPT1_DEV: Device or resource busy; another program is using the port: end it and try again (QUIVOX_PARPORT1)" \
        quivox -binary empty.bin
    result=$?
    kill "$holder"
    wait "$holder"
    return $result
}

check_missing_device() {
    expect_refusal "quivox: cannot use /dev/parport9: No such file or directory; load the ppdev module (sudo modprobe ppdev), or set QUIVOX_PARPORT1 to the right device" \
        env QUIVOX_PARPORT1=/dev/parport9 quivox -binary empty.bin
}

check_not_ppdev() {
    expect_refusal "quivox: cannot use /dev/null: Inappropriate ioctl for device; it is not a ppdev parallel port: set QUIVOX_PARPORT1 to one, such as /dev/parport0" \
        env QUIVOX_PARPORT1=/dev/null quivox -binary empty.bin
}

check_no_access() {
    expect_refusal "quivox: cannot use $LPT1_DEV: Permission denied; join the group that owns the device, typically lp (sudo usermod -aG lp \$USER, then log in again); QUIVOX_PARPORT1 names the device" \
        vm-exec -u 1000 quivox -binary empty.bin
}

# Without real-time priority quivox says so once and plays all the same.
check_no_priority() {
    chown 1000 "$LPT1_DEV"
    fresh_dir no-priority
    vm-exec -u 1000 quivox -binary pattern.bin -binary pattern.bin >out 2>err
    status=$?
    chown 0 "$LPT1_DEV"
    notes=$(grep -c 'real-time priority refused' err)
    after=$(port_state "$LPT1_DEV")
    DETAIL="status $status, $notes note(s): '$(head -1 err)', port $after afterwards"
    [ "$status" = 0 ] && [ "$notes" = 1 ] && [ "$after" = 0x00 ] &&
        grep -q '^quivox: note: real-time priority refused (Operation not permitted)' err
}

# With standard error closed, a device opened takes its descriptor: the note
# on real-time priority must not land on the port's lines (scripts/vm-test
# checks from outside that no port printed a byte).
check_closed_stderr() {
    chown 1000 "$LPT1_DEV"
    fresh_dir closed-stderr
    vm-exec -u 1000 quivox -binary pattern.bin >out 2>&-
    status=$?
    chown 0 "$LPT1_DEV"
    after=$(port_state "$LPT1_DEV")
    DETAIL="status $status, port $after afterwards"
    [ "$status" = 0 ] && [ "$after" = 0x00 ]
}

# With lp loaded the kernel refuses exclusive access; the shared claim works.
check_lp_shared() {
    modprobe lp
    fresh_dir lp
    quivox -binary pattern.bin >out 2>&1
    status=$?
    after=$(port_state "$LPT1_DEV")
    refused=$(dmesg | grep -c 'cannot grant exclusive access')
    rmmod lp
    DETAIL="status $status, port $after afterwards, kernel refused exclusive access $refused time(s)"
    if [ -s out ]; then DETAIL="$DETAIL; said: $(head -c 200 out | tr '\n' ' ')"; fi
    [ "$status" = 0 ] && [ ! -s out ] && [ "$after" = 0x00 ] && [ "$refused" -gt 0 ]
}

# shellcheck disable=SC2034  # run by /init
CASES='
ports-by-base-address   check_ports
default-lpt1            check_default_device 1
default-lpt2            check_default_device 2
calibrate               check_calibrate
play-binary             check_play play-binary
play-text               check_play play-text
play-text-slow          check_play play-text-slow
lpt2-only               check_lpt2_only
capture                 check_capture
capture-interrupt       check_capture_interrupt
signal-int              check_signal INT
signal-term             check_signal TERM
signal-hup              check_signal HUP
signal-quit             check_signal QUIT
signal-usr1             check_signal USR1
signal-alrm             check_signal ALRM
signal-pipe             check_signal PIPE
signal-tstp             check_stop TSTP
signal-kill             check_kill
busy                    check_busy
missing-device          check_missing_device
not-ppdev               check_not_ppdev
no-access               check_no_access
no-priority             check_no_priority
closed-stderr           check_closed_stderr
lp-shared               check_lp_shared
'
