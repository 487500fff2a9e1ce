// vm-usb-ir: USB infrared devices emulated in user space through FunctionFS,
// for the virtual-machine checks (scripts/vm-test, group usb): a transceiver
// of the Microsoft eHome (MCE) kind, which the kernel's mceusb driver binds
// to, and the Streamzap PC Remote's receiver, which streamzap binds to. On
// dummy_hcd the drivers take them for real hardware, and the /dev/lircN they
// create is the one a user of such a device gets.
//
//   vm-usb-ir mceusb|streamzap FFS-DIR WORK-DIR
//
// FFS-DIR is a mounted FunctionFS instance of a configfs gadget with a vendor
// and product ID of the driver's table; the gadget is bound to a UDC once
// WORK-DIR/ready exists. On a line "receive FILE" written to the FIFO
// WORK-DIR/control, the device's receiver hears the pulse and space lines of
// FILE (LIRC's mode2 lines; a "carrier N" line gives the remote's carrier,
// else 38000 Hz) and the device streams them in real time as its receive
// packets. On "hold" the eHome transceiver takes one more transfer from the
// host and then none until "release", as a device that has hung: the
// driver's transfers to it time out. WORK-DIR/log gets every transfer in both directions and every
// FunctionFS event ("host 9f 0d", "device 9f 0c 07 d0", "event enable").
//
// The eHome transceiver
//   - answers the driver's start-up and setting commands as an emulator
//     interface version 1 device (the common transceivers) does, and keeps
//     their settings: transmit carrier, receive timeout, transmit ports,
//     receiver (long-range or wideband);
//   - streams in 50 us samples; a silence as long as its receive timeout
//     ends a signal, with the receiver that heard it, the carrier's cycle
//     count (counted on the wideband receiver, 0 on the long-range one) and
//     the end of data, in the transfer that ends the silence ("receive FILE
//     split": each in a transfer of its own);
//   - writes each transmission the driver sends as WORK-DIR/sent-N (N = 1,
//     2, ...): a "carrier N" line (the carrier its settings give, 0 for none)
//     and its pulse and space lines, in microseconds.
// What it leaves out: the wake-from-remote commands and the LED (a version 1
// device refuses them, as it refuses every command it does not know, and
// waits for the host's resume), demodulation (its receivers see the envelope
// exactly, to the sample), the blaster's pace (a transmission is taken as fast
// as the host sends it) and its transmit timeout.
//
// The Streamzap receiver streams in whole ticks of 256 us, a pulse and its
// space a byte, and ends a signal after 255 ticks of silence; it sends
// nothing else and takes nothing.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// ---- The wire format ------------------------------------------------------
// Every message starts with a lead byte: the port in its top 3 bits, a length
// in its low 5. A length of 0x1f says a command (or response) byte follows,
// which decides the message's length; any other length counts the bytes of
// port data that follow. Port 4 data is IR: each byte a run, bit 7 set for
// light, bits 0-6 its length in 50 us samples; the lead byte 0x80 (port 4, no
// data) ends a signal.

#define PORT_SYSTEM 0xff   // a system command or response
#define PORT_IR 0x9f       // an IR command or response
#define IR_DATA 0x80       // port 4 data, with its count in the low bits
#define IR_DATA_END 0x80   // port 4, no data: the end of a signal
#define IR_MAX_RUN 127     // samples in one run byte
#define IR_PACKET_RUNS 30  // run bytes after one lead byte
#define SAMPLE_US 50       // the device's sample period
#define ILLEGAL 0xfe       // the response to a command it does not know

// System commands (after 0xff).
#define CMD_RESET 0xfe
#define CMD_RESUME 0xaa
#define CMD_GETPORTSTATUS 0x11  // + port number
// IR commands and their responses (after 0x9f).
#define CMD_UNKNOWN2 0x05  // answered with RSP_UNKNOWN and two bytes
#define RSP_UNKNOWN 0x04
#define CMD_SETIRCFS 0x06  // + prescaler, period: the transmit carrier
#define CMD_GETIRCFS 0x07
#define CMD_SETIRTXPORTS 0x08  // + mask; no response
#define CMD_SETIRTIMEOUT 0x0c  // + high, low: samples of silence that end a signal
#define CMD_GETIRTIMEOUT 0x0d
#define CMD_GETIRTXPORTS 0x13
#define CMD_SETIRRXPORTEN 0x14  // + 1 (long-range) or 2 (wideband)
#define CMD_GETIRRXPORTEN 0x15  // its response 0x15 is the carrier's cycle count
#define CMD_GETIRNUMPORTS 0x16

#define TRANSMITTERS 2
#define RECEIVERS 2
#define RECEIVER_LONG_RANGE 1
#define RECEIVER_WIDEBAND 2
#define MAX_PACKET 64  // bytes in one full-speed bulk packet

// ---- State ----------------------------------------------------------------

static const char* work_dir;
static int ep_in = -1;   // device to host
static int ep_out = -1;  // host to device
static volatile int holding;  // takes nothing from the host ("hold")
static FILE* log_file;
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t in_lock = PTHREAD_MUTEX_INITIALIZER;

// The settings the host made, guarded by settings_lock.
static pthread_mutex_t settings_lock = PTHREAD_MUTEX_INITIALIZER;
static uint8_t carrier_prescaler = 1;  // 37037 Hz, the power-on carrier
static uint8_t carrier_period = 66;
static uint16_t timeout_samples = 2000;  // 100 ms
static uint8_t transmit_ports = 0;
static uint8_t receiver = RECEIVER_LONG_RANGE;

// ---- Logging --------------------------------------------------------------

__attribute__((format(printf, 1, 2))) static void log_line(const char* format, ...) {
    pthread_mutex_lock(&log_lock);
    va_list args;
    va_start(args, format);
    vfprintf(log_file, format, args);
    va_end(args);
    fputc('\n', log_file);
    fflush(log_file);
    pthread_mutex_unlock(&log_lock);
}

static void log_bytes(const char* who, const uint8_t* bytes, size_t count) {
    char text[3 * MAX_PACKET + 1];
    size_t at = 0;
    for (size_t i = 0; i < count && at + 4 <= sizeof text; ++i) {
        at += (size_t)snprintf(text + at, sizeof text - at, " %02x", bytes[i]);
    }
    text[at] = '\0';
    log_line("%s%s", who, text);
}

static void die(const char* what) {
    fprintf(stderr, "vm-mceusb: %s: %s\n", what, strerror(errno));
    exit(1);
}

// ---- Device to host -------------------------------------------------------

// Sends one message group in one USB transfer: the driver takes a response
// only whole within one transfer.
static void send_to_host(const uint8_t* bytes, size_t count) {
    pthread_mutex_lock(&in_lock);
    log_bytes("device", bytes, count);
    while (write(ep_in, bytes, count) < 0) {
        // Unplugged: the write waits while the function is disabled and fails
        // when it is disabled under it; the message is lost, as it would be.
        if (errno != EINTR) {
            log_line("device write failed: %s", strerror(errno));
            break;
        }
    }
    pthread_mutex_unlock(&in_lock);
}

static void respond(uint8_t port, uint8_t code, const uint8_t* data, size_t count) {
    // (At most 5 bytes of data follow the code.)
    uint8_t message[8] = {port, code};
    if (count > 0) memcpy(message + 2, data, count);
    send_to_host(message, 2 + count);
}

// The transmit carrier in hertz that a prescaler and period give: a period of
// 4^prescaler * (period + 1) tenths of a microsecond; 0, 0 is no carrier.
static unsigned carrier_hz(uint8_t prescaler, uint8_t period) {
    if (prescaler == 0 && period == 0) return 0;
    const unsigned long tenths_us = (1UL << (2 * prescaler)) * (period + 1UL);
    return (unsigned)((10000000UL + tenths_us / 2) / tenths_us);
}

// ---- Host to device -------------------------------------------------------

// What arrives from the host, parsed byte by byte: commands, and the IR data
// of transmissions, which may span transfers.
static struct {
    enum { LEAD, COMMAND, ARGUMENTS, IR_RUNS, PORT_DATA, REFUSED } state;
    uint8_t message[8];
    size_t have;
    size_t length;  // of the whole message
    size_t data_left;
} parser;

// A transmission being received: runs in microseconds, light first.
#define MAX_RUNS 4096
static unsigned runs_us[MAX_RUNS];
static size_t run_count;
static int sent_count;

static void add_transmitted_run(int light, unsigned samples) {
    if (run_count == 0 && !light) return;  // it starts on light
    const int last_is_light = run_count % 2 == 1;
    if (run_count > 0 && last_is_light == light) {
        runs_us[run_count - 1] += samples * SAMPLE_US;
    } else if (run_count < MAX_RUNS) {
        runs_us[run_count++] = samples * SAMPLE_US;
    }
}

// The end of a transmission: its runs go to WORK-DIR/sent-N whole.
static void finish_transmission(void) {
    pthread_mutex_lock(&settings_lock);
    const unsigned carrier = carrier_hz(carrier_prescaler, carrier_period);
    const unsigned ports = transmit_ports;
    pthread_mutex_unlock(&settings_lock);
    ++sent_count;
    char path[512], part[520];
    snprintf(path, sizeof path, "%s/sent-%d", work_dir, sent_count);
    snprintf(part, sizeof part, "%s.part", path);
    FILE* file = fopen(part, "w");
    if (file == NULL) die(part);
    fprintf(file, "carrier %u\n", carrier);
    for (size_t i = 0; i < run_count; ++i) {
        fprintf(file, "%s %u\n", i % 2 == 0 ? "pulse" : "space", runs_us[i]);
    }
    if (fclose(file) != 0 || rename(part, path) != 0) die(path);
    log_line("sent %d: %zu runs, carrier %u Hz, ports 0x%02x", sent_count, run_count, carrier,
             ports);
    run_count = 0;
}

// How long a command of `port` with `code` is, lead byte included; 0 for one
// the device does not know.
static size_t command_length(uint8_t port, uint8_t code) {
    if (port == PORT_SYSTEM) {
        switch (code) {
            case CMD_RESET:
            case CMD_RESUME: return 2;
            case CMD_GETPORTSTATUS: return 3;
            default: return 0;
        }
    }
    switch (code) {
        case CMD_UNKNOWN2:
        case CMD_GETIRCFS:
        case CMD_GETIRTIMEOUT:
        case CMD_GETIRTXPORTS:
        case CMD_GETIRRXPORTEN:
        case CMD_GETIRNUMPORTS: return 2;
        case CMD_SETIRTXPORTS:
        case CMD_SETIRRXPORTEN: return 3;
        case CMD_SETIRCFS:
        case CMD_SETIRTIMEOUT: return 4;
        default: return 0;
    }
}

static void run_command(const uint8_t* m) {
    if (m[0] == PORT_SYSTEM) {
        if (m[1] == CMD_RESET) {
            pthread_mutex_lock(&settings_lock);
            carrier_prescaler = 1;
            carrier_period = 66;
            timeout_samples = 2000;
            transmit_ports = 0;
            receiver = RECEIVER_LONG_RANGE;
            pthread_mutex_unlock(&settings_lock);
        } else if (m[1] == CMD_GETPORTSTATUS) {
            // The port, then its volts at rest and when driven (high, low
            // bytes): all 0 where an emitter is plugged in; a port that is
            // not there reads as one without an emitter.
            const uint8_t status[5] = {m[2], 0, 0, m[2] < TRANSMITTERS ? 0 : 0xff, 0};
            respond(PORT_SYSTEM, CMD_GETPORTSTATUS, status, sizeof status);
        }
        return;  // a resume has no response either
    }
    pthread_mutex_lock(&settings_lock);
    uint8_t answer[2];
    size_t answer_length = 0;
    uint8_t answer_code = 0;
    switch (m[1]) {
        case CMD_UNKNOWN2:
            answer_code = RSP_UNKNOWN;
            answer[0] = answer[1] = 0;
            answer_length = 2;
            break;
        case CMD_SETIRCFS:
            carrier_prescaler = m[2];
            carrier_period = m[3];
            /* fall through */
        case CMD_GETIRCFS:
            answer_code = CMD_SETIRCFS;
            answer[0] = carrier_prescaler;
            answer[1] = carrier_period;
            answer_length = 2;
            break;
        case CMD_SETIRTXPORTS:
            transmit_ports = m[2];
            answer_code = 0;  // no response
            break;
        case CMD_GETIRTXPORTS:
            answer_code = CMD_SETIRTXPORTS;
            answer[0] = transmit_ports;
            answer_length = 1;
            break;
        case CMD_SETIRTIMEOUT:
            timeout_samples = (uint16_t)(m[2] << 8 | m[3]);
            if (timeout_samples == 0) timeout_samples = 1;
            /* fall through */
        case CMD_GETIRTIMEOUT:
            answer_code = CMD_SETIRTIMEOUT;
            answer[0] = (uint8_t)(timeout_samples >> 8);
            answer[1] = (uint8_t)timeout_samples;
            answer_length = 2;
            break;
        case CMD_SETIRRXPORTEN:
            if (m[2] == RECEIVER_LONG_RANGE || m[2] == RECEIVER_WIDEBAND) receiver = m[2];
            /* fall through */
        case CMD_GETIRRXPORTEN:
            answer_code = CMD_SETIRRXPORTEN;
            answer[0] = receiver;
            answer_length = 1;
            break;
        case CMD_GETIRNUMPORTS:
            answer_code = CMD_GETIRNUMPORTS;
            answer[0] = TRANSMITTERS;
            answer[1] = RECEIVERS;
            answer_length = 2;
            break;
    }
    pthread_mutex_unlock(&settings_lock);
    if (answer_code != 0) respond(PORT_IR, answer_code, answer, answer_length);
}

// A command it does not know: refused, and everything after it ignored until
// the host's resume (ff aa), as the device's interface asks.
static void refuse(const uint8_t* m) {
    parser.state = REFUSED;
    respond(m[0] == PORT_SYSTEM ? PORT_SYSTEM : PORT_IR, ILLEGAL, NULL, 0);
}

static void take_from_host(uint8_t byte) {
    switch (parser.state) {
        case REFUSED:
            // Waiting for ff aa.
            if (parser.have == 1 && byte == CMD_RESUME) {
                parser.state = LEAD;
                parser.have = 0;
            } else {
                parser.have = byte == PORT_SYSTEM ? 1 : 0;
            }
            return;
        case LEAD:
            parser.message[0] = byte;
            parser.have = 1;
            if (byte == PORT_SYSTEM || byte == PORT_IR) {
                parser.state = COMMAND;
            } else if (byte == IR_DATA_END) {
                if (run_count > 0) finish_transmission();
            } else if ((byte & 0xe0) == IR_DATA) {
                parser.data_left = byte & 0x1f;
                parser.state = IR_RUNS;
            } else if ((byte & 0x1f) != 0) {
                // Data for another port (none here): skipped.
                parser.data_left = byte & 0x1f;
                parser.state = PORT_DATA;
            }
            return;
        case COMMAND:
            parser.message[1] = byte;
            parser.have = 2;
            parser.length = command_length(parser.message[0], byte);
            if (parser.length == 0) {
                refuse(parser.message);
                parser.have = 0;
            } else if (parser.length == 2) {
                run_command(parser.message);
                parser.state = LEAD;
            } else {
                parser.state = ARGUMENTS;
            }
            return;
        case ARGUMENTS:
            parser.message[parser.have++] = byte;
            if (parser.have == parser.length) {
                run_command(parser.message);
                parser.state = LEAD;
            }
            return;
        case IR_RUNS:
            if ((byte & IR_MAX_RUN) != 0)
                add_transmitted_run((byte & 0x80) != 0, byte & IR_MAX_RUN);
            if (--parser.data_left == 0) parser.state = LEAD;
            return;
        case PORT_DATA:
            if (--parser.data_left == 0) parser.state = LEAD;
            return;
    }
}

static void* read_host(void* unused) {
    (void)unused;
    uint8_t packet[MAX_PACKET];
    for (;;) {
        while (holding) usleep(10000);
        // One packet a read, so that a transfer that ends on a full packet is
        // seen at once.
        const ssize_t got = read(ep_out, packet, sizeof packet);
        if (got < 0) {
            if (errno != EINTR) {
                log_line("host read failed: %s", strerror(errno));
                usleep(10000);
            }
            continue;
        }
        log_bytes("host", packet, (size_t)got);
        for (ssize_t i = 0; i < got; ++i) take_from_host(packet[i]);
    }
    return NULL;
}

// ---- FunctionFS events ----------------------------------------------------

static void* read_events(void* arg) {
    const int ep0 = *(int*)arg;
    static const char* const NAMES[] = {"bind",  "unbind",  "enable", "disable",
                                        "setup", "suspend", "resume"};
    for (;;) {
        struct usb_functionfs_event events[4];
        const ssize_t got = read(ep0, events, sizeof events);
        if (got < 0) {
            if (errno == EINTR) continue;
            log_line("event read failed: %s", strerror(errno));
            return NULL;
        }
        for (size_t i = 0; i < (size_t)got / sizeof events[0]; ++i) {
            const unsigned type = events[i].type;
            log_line("event %s", type < sizeof NAMES / sizeof NAMES[0] ? NAMES[type] : "other");
            if (type == FUNCTIONFS_SETUP) {
                // No request of its own: stalled.
                if (events[i].u.setup.bRequestType & USB_DIR_IN) {
                    if (write(ep0, NULL, 0) < 0) {
                    }
                } else if (read(ep0, NULL, 0) < 0) {
                }
            }
        }
    }
}

// ---- Receiving ------------------------------------------------------------

static int64_t now_us(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static void sleep_until_us(int64_t when) {
    struct timespec at = {(time_t)(when / 1000000), (long)(when % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL) == EINTR) {
    }
}

// What the receiver passes on, in order, each at the time (microseconds from
// the start of the stream) at which it has heard it: for the eHome kind, run
// bytes and the ends of signals (a silence as long as the timeout); for the
// Streamzap, its bytes.
enum heard_kind { RUN, END, BYTE };
struct heard {
    int64_t at_us;
    uint8_t kind;
    uint8_t byte;     // a run byte, or a Streamzap byte
    uint16_t cycles;  // at an end: the carrier's rising edges the signal held
};
#define MAX_HEARD 65536
static struct heard heard[MAX_HEARD];
static size_t heard_count;
static uint64_t heard_samples;  // the receiver's clock, in samples

static void hear_runs(int light, unsigned samples) {
    while (samples > 0 && heard_count < MAX_HEARD) {
        const unsigned run = samples > IR_MAX_RUN ? IR_MAX_RUN : samples;
        samples -= run;
        heard_samples += run;
        heard[heard_count].at_us = (int64_t)(heard_samples * SAMPLE_US);
        heard[heard_count].kind = RUN;
        heard[heard_count++].byte = (uint8_t)((light ? 0x80 : 0) | run);
    }
}

static void hear_end(unsigned timeout, unsigned cycles) {
    hear_runs(0, timeout);
    if (heard_count == MAX_HEARD) return;
    heard[heard_count].at_us = (int64_t)(heard_samples * SAMPLE_US);
    heard[heard_count].kind = END;
    heard[heard_count++].cycles = (uint16_t)cycles;  // a 16-bit counter: it wraps
}

// The pulse and space lines of FILE, pulse first (spaces before it are left
// out), and the remote's carrier; false if FILE cannot be read.
#define MAX_DURATIONS 16384
static unsigned file_durations[MAX_DURATIONS];
static size_t file_count;

static int read_signal_file(const char* file_name, unsigned* carrier) {
    FILE* file = fopen(file_name, "r");
    if (file == NULL) return 0;
    *carrier = 38000;
    file_count = 0;
    char word[32];
    unsigned value = 0;
    while (fscanf(file, "%31s %u", word, &value) == 2 && file_count < MAX_DURATIONS) {
        const int light = strcmp(word, "pulse") == 0;
        if (strcmp(word, "carrier") == 0) {
            *carrier = value;
        } else if (light || (strcmp(word, "space") == 0 && file_count > 0)) {
            if (light == (file_count % 2 == 0)) {
                file_durations[file_count++] = value;
            } else {
                file_durations[file_count - 1] += value;  // two of a kind are one
            }
        }
    }
    fclose(file);
    return 1;
}

// The eHome receiver hears the signal of FILE: each edge at the sample
// nearest to it, so that no rounding adds up; a silence as long as the
// timeout ends a signal (the rest of that silence is not sent); the wideband
// receiver counts the carrier's rising edges, one short in each pulse (the
// kind of device whose count mceusb corrects by one a pulse), and the
// long-range receiver counts none.
static void hear_as_mce(unsigned carrier, unsigned timeout, int wideband) {
    uint64_t edge_us = 0;
    unsigned cycles = 0;
    int in_signal = 0;
    heard_count = 0;
    heard_samples = 0;
    for (size_t i = 0; i < file_count; ++i) {
        const int light = i % 2 == 0;
        edge_us += file_durations[i];
        const uint64_t end = (edge_us + SAMPLE_US / 2) / SAMPLE_US;
        const unsigned samples = (unsigned)(end - heard_samples);
        if (light) {
            in_signal = 1;
            if (wideband) cycles += (unsigned)((uint64_t)file_durations[i] * carrier / 1000000);
            hear_runs(1, samples);
        } else if (samples < timeout) {
            hear_runs(0, samples);
        } else {
            hear_end(timeout, cycles);
            in_signal = 0;
            cycles = 0;
            heard_samples = end;
        }
    }
    if (in_signal) hear_end(timeout, cycles);
}

// What goes to the host in one transfer: IR data packets, and at the end of a
// signal the receiver that heard it, the carrier count and the end of data.
static uint8_t transfer[MAX_PACKET];
static size_t transfer_length;
static uint8_t packet[1 + IR_PACKET_RUNS];
static size_t packet_runs;

static void flush_transfer(void) {
    if (transfer_length > 0) send_to_host(transfer, transfer_length);
    transfer_length = 0;
}

static void add_to_transfer(const uint8_t* bytes, size_t count) {
    if (transfer_length + count > sizeof transfer) flush_transfer();
    memcpy(transfer + transfer_length, bytes, count);
    transfer_length += count;
}

static void close_packet(void) {
    if (packet_runs == 0) return;
    packet[0] = (uint8_t)(IR_DATA | packet_runs);
    add_to_transfer(packet, 1 + packet_runs);
    packet_runs = 0;
}

// Streams the signal of FILE as the receiver hears it, in real time. With
// `split`, each message of a signal's end goes in a transfer of its own,
// after the one that ends the silence; else they share it.
static void receive_as_mce(const char* file_name, int split) {
    pthread_mutex_lock(&settings_lock);
    const uint8_t heard_by = receiver;
    const unsigned timeout = timeout_samples;
    pthread_mutex_unlock(&settings_lock);
    unsigned carrier = 0;
    if (!read_signal_file(file_name, &carrier)) {
        log_line("receive %s: %s", file_name, strerror(errno));
        return;
    }
    hear_as_mce(carrier, timeout, heard_by == RECEIVER_WIDEBAND);
    log_line("receive %s: %zu run bytes and ends, carrier %u Hz, timeout %u samples, receiver %u%s",
             file_name, heard_count, carrier, timeout, heard_by, split ? ", split" : "");
    // A packet goes out when full, or when the next run ends more than 5 ms
    // after this one: what the receiver has heard reaches the host soon.
    const int64_t start = now_us();
    for (size_t i = 0; i < heard_count; ++i) {
        sleep_until_us(start + heard[i].at_us);
        if (heard[i].kind == RUN) {
            packet[1 + packet_runs++] = heard[i].byte;
            if (packet_runs == IR_PACKET_RUNS) close_packet();
            if (i + 1 < heard_count && heard[i + 1].kind == RUN &&
                heard[i + 1].at_us - heard[i].at_us > 5000) {
                close_packet();
                flush_transfer();
            }
            continue;
        }
        close_packet();
        const uint8_t end[8] = {PORT_IR,
                                CMD_SETIRRXPORTEN,
                                heard_by,
                                PORT_IR,
                                CMD_GETIRRXPORTEN,
                                (uint8_t)(heard[i].cycles >> 8),
                                (uint8_t)heard[i].cycles,
                                IR_DATA_END};
        if (split) {
            flush_transfer();
            send_to_host(end, 3);
            send_to_host(end + 3, 4);
            send_to_host(end + 7, 1);
        } else {
            add_to_transfer(end, sizeof end);
            flush_transfer();
        }
    }
    close_packet();
    flush_transfer();
}

// ---- The Streamzap receiver -----------------------------------------------
// Each byte a pulse and the space after it: the high nibble the pulse, the low
// nibble the space, in ticks of 256 us (streamzap takes each count as its
// tick's middle). A nibble of 0xf says that the next byte holds the whole
// count; after a whole pulse, the low nibble of the byte that follows holds
// the space. A whole space of 0xff is the receiver's timeout: 255 ticks of
// silence end a signal.
#define SZ_TICK_US 256
#define SZ_NIBBLE_MAX 14
#define SZ_WHOLE_MAX 254
#define SZ_ESCAPE 0xf
#define SZ_END 0xff

static void hear_byte(uint8_t byte, int64_t at_us) {
    if (heard_count == MAX_HEARD) return;
    heard[heard_count].at_us = at_us;
    heard[heard_count].kind = BYTE;
    heard[heard_count++].byte = byte;
}

// The Streamzap hears the signal of FILE: each duration in whole ticks (it
// counts them), a pair's bytes once its space has ended.
static void hear_as_streamzap(void) {
    heard_count = 0;
    int64_t edge_us = 0;
    for (size_t i = 0; i < file_count; i += 2) {
        unsigned pulse = file_durations[i] / SZ_TICK_US;
        if (pulse > SZ_WHOLE_MAX) pulse = SZ_WHOLE_MAX;
        edge_us += file_durations[i];
        const unsigned space = i + 1 < file_count ? file_durations[i + 1] / SZ_TICK_US : SZ_END;
        const int ends = space > SZ_WHOLE_MAX;
        const int64_t at =
            ends ? edge_us + (int64_t)SZ_END * SZ_TICK_US : edge_us + file_durations[i + 1];
        if (i + 1 < file_count) edge_us += file_durations[i + 1];
        uint8_t first = (uint8_t)(pulse << 4);
        if (pulse > SZ_NIBBLE_MAX) {
            hear_byte(SZ_ESCAPE << 4, at);
            hear_byte((uint8_t)pulse, at);
            first = 0;  // its pulse nibble is not read
        }
        if (!ends && space <= SZ_NIBBLE_MAX) {
            hear_byte((uint8_t)(first | space), at);
        } else {
            hear_byte((uint8_t)(first | SZ_ESCAPE), at);
            hear_byte(ends ? SZ_END : (uint8_t)space, at);
        }
    }
}

// Streams the signal of FILE as the Streamzap hears it, in real time; a
// transfer goes out when full, or when the next byte comes more than 5 ms
// after this one.
static void receive_as_streamzap(const char* file_name) {
    unsigned carrier = 0;
    if (!read_signal_file(file_name, &carrier)) {
        log_line("receive %s: %s", file_name, strerror(errno));
        return;
    }
    hear_as_streamzap();
    log_line("receive %s: %zu bytes", file_name, heard_count);
    const int64_t start = now_us();
    for (size_t i = 0; i < heard_count; ++i) {
        sleep_until_us(start + heard[i].at_us);
        add_to_transfer(&heard[i].byte, 1);
        if (i + 1 == heard_count || heard[i + 1].at_us - heard[i].at_us > 5000) flush_transfer();
    }
}

// ---- Start-up -------------------------------------------------------------

// Writes the function's descriptors: one vendor-specific interface at full
// speed with an IN endpoint of `in_type` (bulk for the eHome transceiver,
// interrupt for the Streamzap) and, `with_out`, a bulk OUT endpoint.
// FunctionFS takes little-endian fields: the guest is x86-64.
static void write_descriptors(int ep0, uint8_t in_type, int with_out) {
    struct {
        struct usb_functionfs_descs_head_v2 header;
        __le32 fs_count;
        struct usb_interface_descriptor interface;
        struct usb_endpoint_descriptor_no_audio endpoints[2];
    } __attribute__((packed)) d;
    memset(&d, 0, sizeof d);
    const unsigned endpoints = with_out ? 2 : 1;
    const size_t size = sizeof d - (2 - endpoints) * sizeof d.endpoints[0];
    d.header.magic = FUNCTIONFS_DESCRIPTORS_MAGIC_V2;
    d.header.flags = FUNCTIONFS_HAS_FS_DESC;
    d.header.length = (__le32)size;
    d.fs_count = 1 + endpoints;
    d.interface.bLength = USB_DT_INTERFACE_SIZE;
    d.interface.bDescriptorType = USB_DT_INTERFACE;
    d.interface.bNumEndpoints = (uint8_t)endpoints;
    d.interface.bInterfaceClass = USB_CLASS_VENDOR_SPEC;
    for (unsigned i = 0; i < endpoints; ++i) {
        struct usb_endpoint_descriptor_no_audio* e = &d.endpoints[i];
        e->bLength = USB_DT_ENDPOINT_SIZE;
        e->bDescriptorType = USB_DT_ENDPOINT;
        e->bEndpointAddress = (uint8_t)(1 | (i == 0 ? USB_DIR_IN : USB_DIR_OUT));
        e->bmAttributes = i == 0 ? in_type : USB_ENDPOINT_XFER_BULK;
        e->wMaxPacketSize = MAX_PACKET;
        e->bInterval = e->bmAttributes == USB_ENDPOINT_XFER_INT ? 1 : 0;
    }
    if (write(ep0, &d, size) != (ssize_t)size) die("writing the descriptors");
}

static const struct usb_functionfs_strings_head STRINGS = {
    .magic = FUNCTIONFS_STRINGS_MAGIC,
    .length = sizeof STRINGS,
    .str_count = 0,
    .lang_count = 0,
};

static int open_in(const char* dir, const char* name, int flags) {
    char path[512];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    const int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) die(path);
    return fd;
}

int main(int argc, char** argv) {
    const int streamzap = argc == 4 && strcmp(argv[1], "streamzap") == 0;
    if (argc != 4 || (!streamzap && strcmp(argv[1], "mceusb") != 0)) {
        fprintf(stderr, "usage: vm-usb-ir mceusb|streamzap FFS-DIR WORK-DIR\n");
        return 2;
    }
    const char* ffs = argv[2];
    work_dir = argv[3];
    char path[512];
    snprintf(path, sizeof path, "%s/log", work_dir);
    log_file = fopen(path, "w");
    if (log_file == NULL) die(path);

    static int ep0;
    ep0 = open_in(ffs, "ep0", O_RDWR);
    write_descriptors(ep0, streamzap ? USB_ENDPOINT_XFER_INT : USB_ENDPOINT_XFER_BULK, !streamzap);
    if (write(ep0, &STRINGS, sizeof STRINGS) != (ssize_t)sizeof STRINGS) die("writing the strings");
    ep_in = open_in(ffs, "ep1", O_RDWR);
    if (!streamzap) ep_out = open_in(ffs, "ep2", O_RDWR);

    snprintf(path, sizeof path, "%s/control", work_dir);
    unlink(path);
    if (mkfifo(path, 0600) != 0) die(path);
    // Open for writing too, so that the FIFO never reads as ended.
    FILE* control = fdopen(open_in(work_dir, "control", O_RDWR), "r");
    if (control == NULL) die("control");

    pthread_t events_thread, host_thread;
    if (pthread_create(&events_thread, NULL, read_events, &ep0) != 0 ||
        (!streamzap && pthread_create(&host_thread, NULL, read_host, NULL) != 0)) {
        die("starting threads");
    }
    snprintf(path, sizeof path, "%s/ready", work_dir);
    FILE* ready = fopen(path, "w");
    if (ready == NULL || fclose(ready) != 0) die(path);

    char line[600];
    while (fgets(line, sizeof line, control) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        const size_t length = strlen(line);
        const int split = length > 6 && strcmp(line + length - 6, " split") == 0;
        if (split) line[length - 6] = '\0';
        if (strcmp(line, "hold") == 0 || strcmp(line, "release") == 0) {
            holding = line[0] == 'h';
            log_line("%s", line);
        } else if (strncmp(line, "receive ", 8) != 0) {
            if (line[0] != '\0') log_line("unknown control line '%s'", line);
        } else if (streamzap) {
            receive_as_streamzap(line + 8);
        } else {
            receive_as_mce(line + 8, split);
        }
    }
    return 0;
}
