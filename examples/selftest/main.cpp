// The selftest: a few checks of the core's own arithmetic, each printed as "ok" or "FAIL" with its
// name, then a line with the count; main returns the count of failures, which the start-up hands
// to the host as the exit status.
//
// The inputs are volatile, so that the compiler computes nothing at build time and each check
// runs on the core.
#include <stdint.h>

#include "Semihosting.h"

namespace {

volatile uint32_t factorA = 12345;
volatile uint32_t factorB = 6789;
volatile uint32_t dividend = 1000000007;
volatile uint32_t divisor = 97;
volatile uint32_t allOnes = 0xFFFFFFFF;
volatile float half = 0.5f;
volatile float twoAndAQuarter = 2.25f;
volatile uint32_t fibonacciIndex = 20;
volatile uint32_t clearedAtStart;  // zero-initialised: the start-up must have zeroed it

uint32_t fibonacci(uint32_t n) {
    return n < 2 ? n : fibonacci(n - 1) + fibonacci(n - 2);
}

struct Tally {
    uint32_t checks = 0;
    uint32_t failures = 0;

    void check(const char* name, bool passed) {
        ++checks;
        if (!passed) ++failures;
        semihosting::writeText(passed ? "ok " : "FAIL ");
        semihosting::writeNumber(checks);
        semihosting::writeText(" - ");
        semihosting::writeText(name);
        semihosting::writeChar('\n');
    }
};

}  // namespace

int main() {
    semihosting::writeText("selftest: arithmetic checks\n");
    Tally tally;
    tally.check("multiply", factorA * factorB == 83810205u);
    tally.check("divide", dividend / divisor == 10309278u && dividend % divisor == 41u);
    tally.check("64-bit multiply", uint64_t{allOnes} * uint64_t{allOnes} == 0xFFFFFFFE00000001ull);
    tally.check("count leading zeros", __builtin_clz(divisor) == 25);
    tally.check("floating point", (half + 1.0f) * twoAndAQuarter == 3.375f);
    tally.check("recursion", fibonacci(fibonacciIndex) == 6765u);
    tally.check("zeroed variables", clearedAtStart == 0u);
    semihosting::writeText("selftest: ");
    semihosting::writeNumber(tally.checks);
    semihosting::writeText(" checks, ");
    semihosting::writeNumber(tally.failures);
    semihosting::writeText(" failed\n");
    return static_cast<int>(tally.failures);
}
