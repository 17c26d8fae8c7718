// `pulseboard run --json`: the summary as one JSON object. The real command on the real image
// for the values a script reads, and the board's resets and errors through the same writer on
// the image patched as a debugger would patch it.
#include "pulseboard/RunJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "Files.h"
#include "JsonReader.h"
#include "Pulseboard.h"
#include "TempDir.h"
#include "board/Board.h"

namespace boardcli {
namespace {

using board::Cycles;

// The number after `label` in the summary text (the cycles, say).
std::uint64_t numberAfter(const std::string& out, const std::string& label) {
    const std::size_t at = out.find(label);
    EXPECT_NE(at, std::string::npos) << label << " in " << out;
    if (at == std::string::npos) return 0;
    std::size_t begin = at + label.size();
    while (begin < out.size() && out[begin] == ' ') ++begin;
    return std::stoull(out.substr(begin));
}

TEST(RunJson, TheRealImageGivesEveryKeyWithTheValuesOfTheSummaryAndTheStimulus) {
    const qbtest::TempDir dir;
    const std::string json = (dir.path() / "run.json").string();
    const std::string csv = (dir.path() / "record.csv").string();
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--seconds", "0.1", "--pulse-hz", "5000", "--write", "z=24000@0.02",
                       "--json", json, "--csv", csv, PULSETACH_ELF});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("json      " + json + "\n"), std::string::npos) << result.out;

    const JsonValue run = parseJson(qbtest::readFile(json));
    EXPECT_NEAR(run["simulated_seconds"].number(), 0.1, 1e-5);
    // The summary's own figures, the same run.
    EXPECT_EQ(run["cycles"].number(), static_cast<double>(numberAfter(result.out, "s, ")));
    EXPECT_EQ(run["instructions"].number(),
              static_cast<double>(numberAfter(result.out, "cycles, ")));
    EXPECT_EQ(run["stopped"].string(), "time reached");
    EXPECT_TRUE(run["resets"].list().empty());
    EXPECT_TRUE(run["fault"].isNull());
    EXPECT_TRUE(run["board_error"].isNull());

    // 5 kHz: 10 edges a window, rate (10 >> 1) * 1875 / 128.
    const JsonValue& variables = run["variables"];
    EXPECT_EQ(variables["y"].number(), 73.2421875);
    EXPECT_LE(variables["x"].number(), 10);
    EXPECT_EQ(variables["z"].number(), 24000);
    EXPECT_EQ(variables["t"].number(), 1);
    EXPECT_EQ(variables["l"].number(), 0);

    // One sample a window since the first step: as many as the CSV has rows, `o` the last index.
    const std::string rows = qbtest::readFile(csv);
    const auto samples =
        static_cast<double>(std::count(rows.begin(), rows.end(), '\n') - 1);  // less the header
    EXPECT_GT(samples, 40);
    const JsonValue& record = run["record"];
    EXPECT_EQ(record["state"].string(), "recording");
    EXPECT_EQ(record["samples"].number(), samples);
    EXPECT_EQ(variables["o"].number(), samples);
    EXPECT_EQ(record["started"].number(), 1);
    EXPECT_EQ(record["completed"].number(), 0);

    // z = 24000 of a 48000-cycle period: mode 7 keeps the output high for z + 1 cycles.
    const JsonValue& pwm = run["pwm"];
    EXPECT_EQ(pwm["period_cycles"].number(), 48000);
    EXPECT_EQ(pwm["high_cycles"].number(), 24001);
    EXPECT_DOUBLE_EQ(pwm["duty"].number(), 24001.0 / 48000.0);
    EXPECT_EQ(run["deepest_stack_bytes"].number(),
              static_cast<double>(numberAfter(result.out, "deepest stack use")));
}

TEST(RunJson, AFileThatCannotBeMadeFailsTheRunAndNamesIt) {
    const qbtest::TempDir dir;
    const std::string json = (dir.path() / "missing" / "run.json").string();
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--seconds", "0.01", "--json", json, PULSETACH_ELF});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot write " + json + ": No such file or directory"),
              std::string::npos)
        << result.err;
}

// The summary of a board run directly, without the command's stimulus.
JsonValue summaryOf(const board::Board& board, board::StopReason reason) {
    pulseboard::RunOutcome outcome;
    outcome.reason = reason;
    const pulseboard::RecordTracker tracker;
    return parseJson(pulseboard::runJson(board, outcome, tracker, pulseboard::Record{}));
}

std::uint32_t codeOf(const board::Board& board, const char* function) {
    return board.image().symbol(function).address & ~1u;  // the Thumb bit
}

constexpr Cycles kWatchdogInterval = Cycles{1} << 15;

TEST(RunJson, WatchdogResetsAreListedWithTheirCauseAndCycle) {
    board::Board board(PULSETACH_ELF);
    // The start-up without its early watchdog hold and with a slow fill: reset every interval.
    // movs r0, #1; bx lr
    constexpr std::uint8_t kBareHook[] = {0x01, 0x20, 0x70, 0x47};
    // A word a store, six cycles a word (the fill as the compiler once wrote it).
    constexpr std::uint8_t kWordFill[] = {0x0b, 0x1a, 0x9b, 0x08, 0x00, 0x22, 0x00, 0x21,
                                          0x9a, 0x42, 0x03, 0xd0, 0x40, 0xf8, 0x04, 0x1b,
                                          0x01, 0x32, 0xf9, 0xe7, 0x70, 0x47};
    board.writeMemory(codeOf(board, "startupPreInit"), kBareHook);
    board.writeMemory(codeOf(board, "zeroWords"), kWordFill);
    const board::StopReason reason = board.runFor(3 * kWatchdogInterval - 1);
    ASSERT_EQ(reason, board::StopReason::TimeReached);

    const JsonValue run = summaryOf(board, reason);
    const JsonList& resets = run["resets"].list();
    ASSERT_EQ(resets.size(), 2u);
    for (std::size_t k = 0; k < resets.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(resets[k]["cause"].string(), "watchdog");
        EXPECT_EQ(resets[k]["cycle"].number(), static_cast<double>((k + 1) * kWatchdogInterval));
    }
    EXPECT_TRUE(run["board_error"].isNull());
}

TEST(RunJson, ResetRequestsThroughAircrAreListedWithTheirCause) {
    board::Board board(PULSETACH_ELF);
    ASSERT_EQ(board.runUntilIdle(), board::StopReason::Idle);
    const auto writeWord = [&](std::uint32_t address, std::uint32_t value) {
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        board.writeMemory(address, bytes);
    };
    constexpr std::uint32_t kAircr = 0xE000ED0C, kDhcsr = 0xE000EDF0;
    // As a debugger resets: the system by SYSRESETREQ, then the core alone, halted, by VECTRESET.
    const Cycles first = board.cycles();
    writeWord(kAircr, 0x05FA0004);
    ASSERT_EQ(board.runFor(1000), board::StopReason::TimeReached);
    writeWord(kDhcsr, 0xA05F0003);  // C_DEBUGEN, C_HALT
    const Cycles second = board.cycles();
    writeWord(kAircr, 0x05FA0001);

    const JsonValue run = summaryOf(board, board::StopReason::Halted);
    const JsonList& resets = run["resets"].list();
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0]["cause"].string(), "system-reset-request");
    EXPECT_EQ(resets[0]["cycle"].number(), static_cast<double>(first));
    EXPECT_EQ(resets[1]["cause"].string(), "vector-reset");
    EXPECT_EQ(resets[1]["cycle"].number(), static_cast<double>(second));
    EXPECT_TRUE(run["board_error"].isNull());
}

TEST(RunJson, ABoardErrorIsItsTextAndTheRunStoppedAtIt) {
    board::Board board(PULSETACH_ELF);
    // movs r0, #0; str r0, [r0]; bx lr: a store to flash, which the board refuses.
    constexpr std::uint8_t kStoreToFlash[] = {0x00, 0x20, 0x00, 0x60, 0x70, 0x47};
    board.writeMemory(codeOf(board, "startupPreInit"), kStoreToFlash);
    const board::StopReason reason = board.runUntilIdle();
    ASSERT_EQ(reason, board::StopReason::Error);
    ASSERT_TRUE(board.error());

    const JsonValue run = summaryOf(board, reason);
    EXPECT_EQ(run["stopped"].string(), board::toString(board::StopReason::Error));
    EXPECT_EQ(run["board_error"].string(), board.error()->message);
    EXPECT_NE(run["board_error"].string().find("0x00000000"), std::string::npos);
}

// The summary's numbers as JSON has them: a `y` without a JSON form is null, any other in the
// shortest form that reads back exactly.
TEST(RunJson, AVariableWithoutAJsonFormIsNullAndOthersReadBackExactly) {
    struct Case {
        float y;
        bool isNull;
    };
    for (const Case c : {Case{std::numeric_limits<float>::quiet_NaN(), true},
                         Case{std::numeric_limits<float>::infinity(), true},
                         Case{-std::numeric_limits<float>::infinity(), true}, Case{0.1f, false},
                         Case{-3.0e38f, false}}) {
        SCOPED_TRACE(c.y);
        board::Board board(PULSETACH_ELF);
        std::uint8_t bytes[sizeof c.y];
        std::memcpy(bytes, &c.y, sizeof bytes);
        board.writeMemory(board.image().symbol("y").address, bytes);

        const JsonValue y = summaryOf(board, board::StopReason::TimeReached)["variables"]["y"];
        if (c.isNull) {
            EXPECT_TRUE(y.isNull());
        } else {
            EXPECT_EQ(y.number(), static_cast<double>(c.y));
        }
    }
}

}  // namespace
}  // namespace boardcli
