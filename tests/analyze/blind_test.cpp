// The blind recovery through the engine (scripts/analyze-blind measures it
// over the whole protocol file) for protocols whose signals once tripped
// the analysis up, each as the file holds it.
#include "tests/analyze/blind.h"

#include <gtest/gtest.h>

namespace {

const irp::Database& database() {
    static const irp::Database db = blind::load_database(ANALYZE_PROTOCOL_FILE);
    return db;
}

TEST(BlindRecovery, ProtocolsOfTheFile) {
    struct Case {
        const char* name;
        bool checksum;  // the checksum it sends must be recovered too
    } cases[] = {
        {"NEC1", false},
        {"RC5", false},
        {"RC6", false},
        {"Sony12", false},
        {"JVC", false},
        {"Samsung36", false},
        {"Nokia32", false},
        // checksums: XOR, nibble sums over copied frames; one split over two
        // fields (Amino's nibble sums take too few values over 8 signals for
        // its checksum to be found every time)
        {"Panasonic", true},
        {"Denon-K", true},
        {"XMP-1", true},
        {"Amino", false},
        // serial levels from the frame's first mark
        {"PCTV", false},
        {"Lutron", false},
        // units: a sixteenth of a symbol, a few microseconds, none at all
        {"X10-command", false},
        {"Revox", false},
        {"Somfy", false},
    };
    for (const Case& c : cases) {
        const irp::Protocol* p = database().find(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        blind::Result r = blind::recover(*p, blind::seed_of(c.name));
        EXPECT_TRUE(r.recovered) << c.name << ": " << r.why << "\n" << r.irp;
        if (c.checksum) {
            EXPECT_TRUE(r.checksum_recovered) << c.name << ": " << r.why;
        }
    }
}

TEST(BlindRecovery, WhatCountsAsAChecksum) {
    struct Case {
        const char* name;
        size_t checksums;
    } cases[] = {{"NEC1", 0},     {"RC5", 0},   {"Panasonic", 1},
                 {"Kaseikyo", 2}, {"Apple", 1}, {"XMP", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(blind::checksum_items(database().find(c.name)->plan), c.checksums) << c.name;
}

}  // namespace
