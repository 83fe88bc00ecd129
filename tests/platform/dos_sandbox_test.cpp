// The emulator's child process: the limits a run may be given, which can only be stricter than
// the constants. The child itself is tried with hostile programs in tests/dos/hostile_e2e.sh.
#include "platform/dos_sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace docview {
namespace {

// Gives parse_sandbox_limits comma-separated settings and checks the limits or the error text that
// comes back. A setting that is not named keeps its constant, which is also the largest value
// taken, so a text can lower a limit but not raise it.
TEST(SandboxLimits, AreOnlyEverMadeStricter) {
    const struct {
        const char* text;
        // In bytes, while the text counts MiB: memory-mib=1 gives 1 << 20 = 1048576. Zero is a
        // valid memory limit, but the CPU limits start at 1.
        uint64_t memory_bytes;
        unsigned cpu_seconds;
        unsigned cpu_seconds_per_key;
    } kParsed[] = {
        {"", kSandboxMemoryBytes, kSandboxCpuSeconds, kSandboxCpuSecondsPerKey},
        {"memory-mib=1", uint64_t{1} << 20, kSandboxCpuSeconds, kSandboxCpuSecondsPerKey},
        {"memory-mib=0,cpu-seconds=2,key-cpu-seconds=1", 0, 2, 1},
        {"memory-mib=256,cpu-seconds=600,key-cpu-seconds=20", kSandboxMemoryBytes,
         kSandboxCpuSeconds, kSandboxCpuSecondsPerKey},
    };
    for (const auto& c : kParsed) {
        SCOPED_TRACE(c.text);
        Expected<SandboxLimits> limits = parse_sandbox_limits(c.text);
        ASSERT_TRUE(limits.has_value()) << limits.error();
        EXPECT_EQ(limits->memory_bytes, c.memory_bytes);
        EXPECT_EQ(limits->cpu_seconds, c.cpu_seconds);
        EXPECT_EQ(limits->cpu_seconds_per_key, c.cpu_seconds_per_key);
    }
    // The errors quote the value as it was typed, even one of twenty digits that no 64-bit integer
    // holds. An unknown name is quoted without the settings before it, and its control bytes are
    // spelled out, so ESC appears as \x1B.
    const struct {
        const char* text;
        const char* error;
    } kRefused[] = {
        {"memory-mib=257", "memory-mib takes 0 to 256, not 257"},
        {"cpu-seconds=601", "cpu-seconds takes 1 to 600, not 601"},
        {"key-cpu-seconds=0", "key-cpu-seconds takes 1 to 20, not 0"},
        {"key-cpu-seconds=99999999999999999999",
         "key-cpu-seconds takes 1 to 20, not "
         "99999999999999999999"},
        {"cpu-seconds=-1", "cpu-seconds takes 1 to 600, not -1"},
        {"cpu-seconds=", "cpu-seconds takes 1 to 600, not "},
        {"memory=1", "memory=1 is not memory-mib=, cpu-seconds= or key-cpu-seconds="},
        {"cpu-seconds", "cpu-seconds is not memory-mib=, cpu-seconds= or key-cpu-seconds="},
        {"cpu-seconds=2,\x1b[2J", "\\x1B[2J is not memory-mib=, cpu-seconds= or key-cpu-seconds="},
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.text);
        Expected<SandboxLimits> limits = parse_sandbox_limits(c.text);
        ASSERT_FALSE(limits.has_value());
        EXPECT_EQ(limits.error(), c.error);
    }
}

}  // namespace
}  // namespace docview
