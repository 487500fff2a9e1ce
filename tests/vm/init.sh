#!/bin/sh
# The guest's first process (scripts/vm-test): mounts the kernel's file
# systems, runs the groups of checks named in /checks/groups in a child shell
# (the kernel discards stop signals sent to a process group whose parent is
# the first process, as none is on a real system) and powers off.
# Each group is a file /checks/GROUP.sh that loads what it needs, defines a
# function per check and a table of cases, CASES, one a line: NAME FUNCTION
# ARGUMENT...; a function sets DETAIL to what it observed and returns 0 when
# the check passed. Each
# case prints one line to the console, "VMCHECK ok   GROUP/NAME: DETAIL" or
# "VMCHECK FAIL GROUP/NAME: DETAIL"; the host counts them.
export PATH=/bin:/sbin
if [ $$ = 1 ]; then
    mount -t proc proc /proc
    mount -t sysfs sysfs /sys
    mount -t devtmpfs devtmpfs /dev
    mkdir -p /tmp
    mount -t tmpfs tmpfs /tmp
    # Kernel messages would split the console's lines; dmesg still has them.
    dmesg -n 1
    sh /init checks
    echo "VMTEST END $(cut -d' ' -f1 /proc/uptime) s after boot"
    sync
    poweroff -f
fi
export HOME=/tmp

# ---- Shared by the groups -------------------------------------------------

# Prints a result line for the host.
report() {  # ok|FAIL NAME DETAIL
    detail=$(printf '%s' "$3" | tr '\n' ' ')
    if [ "$1" = ok ]; then
        echo "VMCHECK ok   $2: $detail"
    else
        echo "VMCHECK FAIL $2: $detail"
    fi
}

# Whether $1 contains $2.
holds() {
    case "$1" in *"$2"*) return 0 ;; *) return 1 ;; esac
}

# Seconds since boot, to a hundredth.
uptime_now() {
    read -r now _ </proc/uptime
    echo "$now"
}
seconds_since() {  # START
    awk -v a="$1" -v b="$(uptime_now)" 'BEGIN { printf "%.2f", b - a }'
}

# Menu item 5 with nothing to receive, through RUNNER (a group's function
# that runs quivox on its device with the answers given, output in $W/out):
# the capture's no-signal message after about 10 s.
expect_no_signal() {  # RUNNER
    start=$(uptime_now)
    "$1" '5\n7\n'
    took=$(seconds_since "$start")
    DETAIL="after $took s: $(grep -o 'ERROR!.*' "$W/out" | head -1)"
    grep -q 'ERROR!  No signal from the receiver!' "$W/out" || return 1
    awk -v t="$took" 'BEGIN { exit !(t >= 9.5 && t <= 14) }'
}

# Runs quivox in the current directory on the answers in ./answers, with the
# variables VARIABLE=VALUE, as a shell's job with every signal at its default
# (vm-exec), and sends it SIGINT 2 s later: STATUS is its exit status, TOOK
# the seconds from the signal to its end.
interrupt_after_two_seconds() {  # [VARIABLE=VALUE]...
    env "$@" vm-exec -g quivox <answers >out 2>&1 &
    pid=$!
    sleep 2
    start=$(uptime_now)
    kill -INT "$pid"
    wait "$pid"
    STATUS=$?
    TOOK=$(seconds_since "$start")
}

# Seconds a case may take; a case that hangs is ended and reported, so that
# the cases after it still run.
CASE_TIMEOUT=60

# Runs every case of the table in $CASES; each line NAME FUNCTION ARGUMENTS.
# Each case runs in a subshell of its own, so cases share no variables.
run_cases() {  # GROUP
    while read -r name function arguments <&3; do
        case "$name" in '' | '#'*) continue ;; esac
        case_start=$(uptime_now)
        rm -f /tmp/case.detail
        (
            DETAIL=
            # shellcheck disable=SC2086
            $function $arguments </dev/null
            status=$?
            printf '%s' "$DETAIL" >/tmp/case.detail
            exit $status
        ) &
        case_pid=$!
        (
            sleep "$CASE_TIMEOUT"
            kill -KILL "$case_pid"
        ) 2>/dev/null &
        watchdog=$!
        wait "$case_pid"
        status=$?
        kill "$watchdog" 2>/dev/null
        wait "$watchdog" 2>/dev/null
        detail=$(cat /tmp/case.detail 2>/dev/null)
        took=$(seconds_since "$case_start")
        if [ ! -e /tmp/case.detail ]; then
            report FAIL "$1/$name" "did not end within $CASE_TIMEOUT s"
        elif [ "$status" = 0 ]; then
            report ok "$1/$name" "$detail [$took s]"
        else
            report FAIL "$1/$name" "${detail:-no detail} [$took s]"
        fi
    done 3<<EOF
$CASES
EOF
}

while read -r group; do
    [ -n "$group" ] || continue
    CASES=
    # shellcheck disable=SC1090
    . "/checks/$group.sh"
    run_cases "$group"
done </checks/groups
