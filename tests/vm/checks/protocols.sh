# Every protocol that the kernel both encodes and decodes, against quivox-ir,
# 20 random scancodes each (a fixed seed, so a failure repeats): the kernel's
# encoder -> LIRC_MODE_MODE2 -> quivox-ir info --json gives the same protocol
# and scancode; quivox-ir make PROTOCOL:SCANCODE -> LIRC_MODE_PULSE -> the
# kernel's decoder reports the same scancode. The protocols the kernel decodes
# only (XMP, the MCE keyboard and mouse) go the second way alone. Sourced by
# /init; a case sends ten scancodes, one transmission (or reading) with 100 ms
# between frames.

# The console may hold the rest of a line when the first case reports.
echo
modprobe rc-loopback
for decoder in nec rc5 rc6 jvc sony sanyo sharp imon xmp mce_kbd; do
    modprobe "ir-$decoder-decoder"
done
echo "+nec +rc-5 +rc-5-sz +rc-6 +jvc +sony +sanyo +sharp +imon +xmp +mce_kbd" \
    >/sys/class/rc/rc0/protocols
LIRC=/dev/lirc0
# The reading ends 60 ms after the last pulse (Sharp's echo follows 40 ms
# after its frame; rc-loopback's own is 125 ms), and without carrier reports,
# which an earlier group's quivox turned on and which hold the timeout back.
ir-ctl -d "$LIRC" -M -t 60000 >/dev/null 2>&1
mkdir -p /tmp/protocols

PROTOCOLS="nec necx nec32 rc5 rc5x_20 rc5_sz rc6_0 rc6_6a_20 rc6_6a_24 rc6_6a_32 rc6_mce jvc
sony12 sony15 sony20 sanyo sharp imon"
# RC-MM only where the kernel has its decoder and encoder (Debian 12's has
# not: without them its iMON decoder reads each RC-MM frame as 0x7fffffff).
if modprobe ir-rcmm-decoder 2>/dev/null && echo "+rc-mm" >/sys/class/rc/rc0/protocols; then
    PROTOCOLS="$PROTOCOLS rc-mm-12 rc-mm-24 rc-mm-32"
fi
# Decoded by the kernel, not encoded: make's frames are checked one way.
# XMP only where the kernel's decoder takes a frame at all (check_xmp_decoder).
DECODE_ONLY="mcir2-kbd mcir2-mse"

# PROTOCOL SCANCODE lines, 20 a protocol, each a scancode the kernel reports
# under that name again (necx's second byte no complement of the first, no
# 0x800f vendor in rc6_6a_32, no toggle bit 15 in rc6_mce and rc-mm-32, no
# iMON stick or mouse code, which the kernel's iMON decoder rewrites).
awk -v protocols="$PROTOCOLS $DECODE_ONLY xmp" '
function r(n) { return int(rand() * n) }
function hex(v,    hi, lo) {
    hi = int(v / 65536); lo = v % 65536
    return hi > 0 ? sprintf("0x%x%04x", hi, lo) : sprintf("0x%x", lo)
}
function scancode(p,    a, b, c, d) {
    if (p == "nec") return r(65536)
    if (p == "necx") { a = r(256); b = r(256); if (a + b == 255) b = (b + 1) % 256; return (a * 256 + b) * 256 + r(256) }
    if (p == "nec32") { c = r(256); d = r(256); if (c + d == 255) d = (d + 1) % 256; return r(65536) * 65536 + d * 256 + c }
    if (p == "rc5") return r(32) * 256 + r(128)
    if (p == "rc5x_20") return (r(32) * 256 + r(128)) * 256 + r(64)
    if (p == "rc5_sz") return r(2) * 8192 + r(64) * 64 + r(64)
    if (p == "rc6_0") return r(65536)
    if (p == "rc6_6a_20") return r(1048576)
    if (p == "rc6_6a_24") return r(16777216)
    if (p == "rc6_6a_32") { a = r(65536); if (a == 32783) a = 32782; return a * 65536 + r(65536) }
    if (p == "rc6_mce") return 32783 * 65536 + r(32768)
    if (p == "jvc") return r(65536)
    if (p == "sony12") return r(32) * 65536 + r(128)
    if (p == "sony15") return r(256) * 65536 + r(128)
    if (p == "sony20") return (r(32) * 256 + r(256)) * 256 + r(128)
    if (p == "sanyo") return r(8192) * 256 + r(256)
    if (p == "sharp") return r(32) * 256 + r(256)
    if (p == "imon") { a = r(256); if (a == 183 || a == 255) a = 0; return r(8388608) * 256 + a }
    if (p == "rc-mm-12") return r(4096)
    if (p == "rc-mm-24") return r(16777216)
    if (p == "rc-mm-32") return r(65536) * 65536 + r(32768)
    if (p == "xmp") return r(65536) * 65536 + r(65536)
    if (p == "mcir2-kbd") return r(65536)
    if (p == "mcir2-mse") return r(2097152)
}
BEGIN {
    srand(19)
    n = split(protocols, list, /[ \n]+/)
    for (i = 1; i <= n; ++i) for (k = 0; k < 20; ++k) print list[i], hex(scancode(list[i]))
}' >/tmp/protocols/cases

# The scancodes of batch N (1 or 2) of PROTOCOL.
batch() {  # PROTOCOL N
    awk -v p="$1" -v n="$2" '$1 == p { ++k; if (k > (n - 1) * 10 && k <= n * 10) print $2 }' \
        /tmp/protocols/cases
}

# The kernel's encoder -> MODE2 -> quivox-ir info --json: the same scancodes in order.
check_kernel_encoder() {  # PROTOCOL N
    : >/tmp/protocols/sent.mode2
    for code in $(batch "$1" "$2"); do
        if ! vm-lirc scancode "$LIRC" "$1" "$code" >/tmp/protocols/one 2>/tmp/protocols/err; then
            DETAIL="the kernel sent nothing back for $1:$code: $(head -1 /tmp/protocols/err)"
            return 1
        fi
        [ -s /tmp/protocols/sent.mode2 ] && echo "space 100000" >>/tmp/protocols/sent.mode2
        cat /tmp/protocols/one >>/tmp/protocols/sent.mode2
    done
    want=$(batch "$1" "$2" | sed "s/^/$1:/" | tr '\n' ' ')
    got=$(quivox-ir info --json /tmp/protocols/sent.mode2 2>&1 |
        grep -o '"scancode":[^,}]*' | sed 's/"scancode"://; s/"//g' | tr '\n' ' ')
    agree=$(compare_lists "$want" "$got")
    DETAIL="info --json of the kernel's $1: $agree"
    [ "$want" = "$got" ]
}

# quivox-ir make -> LIRC_MODE_PULSE -> the kernel's decoder: every scancode
# reported. The kernel takes at most 500 ms in one transmission, and its
# decoders see at most 512 durations of one (rc-core's event buffer; the MCE
# keyboard sends 70 a frame): the frames go in several, 20 ms apart, each
# under 450 ms and 400 durations. Each ends on a mark of 100 us that no
# decoder takes, 20 ms after the last frame, so that the last frame's closing
# space reaches the decoders whatever the receiver's timeout.
check_kernel_decoder() {  # PROTOCOL N
    rm -f /tmp/protocols/part.*
    part=0
    for code in $(batch "$1" "$2"); do
        if ! quivox-ir make "$1:$code" --to mode2 -o /tmp/protocols/one 2>/tmp/protocols/err; then
            DETAIL="quivox-ir make $1:$code failed: $(head -1 /tmp/protocols/err)"
            return 1
        fi
        this=$(awk '$1 == "pulse" || $1 == "space" { t += $2 } END { print t + 20000 }' /tmp/protocols/one)
        runs=$(grep -c '^pulse\|^space' /tmp/protocols/one)
        if [ "$part" = 0 ] || [ $((sum + this)) -gt 430000 ] || [ $((count + runs)) -gt 400 ]; then
            part=$((part + 1))
            sum=0
            count=0
            cp /tmp/protocols/one "/tmp/protocols/part.$part"
        else
            echo "space 20000" >>"/tmp/protocols/part.$part"
            grep -v '^carrier' /tmp/protocols/one >>"/tmp/protocols/part.$part"
        fi
        sum=$((sum + this))
        count=$((count + runs + 1))
    done
    reported=
    for file in /tmp/protocols/part.*; do
        printf 'space 20000\npulse 100\n' >>"$file"
        reported="$reported$(vm-lirc pulse "$LIRC" "$file" 2>&1 | tr '\n' ',')"
    done
    kernel_name=$(echo "$1" | tr 'a-z' 'A-Z')
    missing=
    count=0
    for code in $(batch "$1" "$2"); do
        count=$((count + 1))
        holds ",$reported" ",$kernel_name $code," || missing="$missing $code"
    done
    if [ -z "$missing" ]; then
        DETAIL="the kernel decoded all $count of quivox-ir's $1 frames ($part transmissions)"
        return 0
    fi
    DETAIL="the kernel did not report$missing of $count; it reported ${reported%,}"
    return 1
}

# An XMP frame written here from the protocol's own timings (a 210 us mark
# before each nibble, a space of 760 + 136 x nibble us; 13.8 ms between the
# halves): device 0x12, subdevice 0x34, OEM 0x44, command 0x5678, both
# checksums right. The kernel of Debian 12 (6.1) decodes none: its decoder
# reckons the nibbles' width as if durations were nanoseconds (a divider of
# 136 - 2000). quivox-ir's XMP frames are checked against the kernel's
# decoder wherever it takes this one.
XMP_NIBBLES="3 15 4 15 4 4 1 2 3 15 0 4 5 6 7 8"
check_xmp_decoder() {
    awk -v nibbles="$XMP_NIBBLES" 'BEGIN {
        n = split(nibbles, v, " ")
        for (i = 1; i <= n; ++i) {
            print "pulse 210"; print "space " (760 + 136 * v[i])
            if (i == 8) print "pulse 210\nspace 13800"
        }
        print "pulse 210\nspace 80000\npulse 100"
    }' >/tmp/protocols/xmp
    if ! vm-lirc pulse "$LIRC" /tmp/protocols/xmp >/tmp/protocols/xmp.out 2>&1; then
        DETAIL="this kernel's XMP decoder takes no frame, not even one written from the protocol's timings: quivox-ir's XMP frames go unchecked here"
        return 0
    fi
    check_kernel_decoder xmp 1 && check_kernel_decoder xmp 2
}

# "N of M agree", with the first disagreement.
compare_lists() {  # WANT GOT
    echo "$1|$2" | awk -F'|' '{
        n = split($1, w, " "); m = split($2, g, " "); same = 0; first = ""
        for (i = 1; i <= n; ++i) {
            if (w[i] == g[i]) ++same
            else if (first == "") first = "; first: sent " w[i] ", info " (i <= m ? g[i] : "nothing")
        }
        if (m > n) first = first "; and " (m - n) " frames more"
        print same " of " n " agree" first
    }'
}

CASES=$(for p in $PROTOCOLS; do
    for n in 1 2; do
        echo "encoder-$p-$n check_kernel_encoder $p $n"
        echo "decoder-$p-$n check_kernel_decoder $p $n"
    done
done
for p in $DECODE_ONLY; do
    for n in 1 2; do echo "decoder-$p-$n check_kernel_decoder $p $n"; done
done
echo "decoder-xmp check_xmp_decoder")
