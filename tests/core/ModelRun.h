// Runs a core test program on one model, halted at reset until gdb-multiarch (batch mode)
// attaches, lets it run to the breakpoint on results_done and reads the results.
//   QEMU: qemu-system-arm -M mps2-an386 -cpu cortex-m4 -S, its GDB stub on a listening socket
//         that this process opened on a port the system chose, so no two runs can clash.
//   board: pulseboard --gdb 0 ELF, which prints the free port it took.
// Every wait is bounded; a model or gdb still running at its limit is killed.
#pragma once

#include <filesystem>

#include "Observation.h"

namespace core_test {

enum class Model { Qemu, Board };

const char* modelName(Model model);

// Throws std::runtime_error when a model cannot be started or gdb cannot be run at all; a
// program that stops elsewhere than results_done gives an observation that says so.
Observation observe(Model model, const std::filesystem::path& elf);

}  // namespace core_test
